/*
 * Publishes the scripting classes to one Lua state by running their registration functions in
 * turn.
 */
#include "scripting/ScriptingLua.h"

namespace corvanta {

void RegisterScriptingLua(platform::lua::LuaState& state) {
    RegisterLua_Util(state);
    RegisterLua_LuaManager(state);
    RegisterLua_PanelManager(state);
    RegisterLua_LuaBehaviour(state);
    RegisterLua_LuaReloadHelper(state);
}

}  // namespace corvanta
