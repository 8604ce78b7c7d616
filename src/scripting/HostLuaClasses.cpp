#include "scripting/HostLuaClasses.h"

namespace corvanta {

void RegisterHostLuaClasses(platform::lua::LuaState& state) {
    // Bases before the classes that derive from them.
    RegisterLua_Managers(state);
    RegisterLua_Util(state);
    RegisterLua_AppConst(state);
    RegisterLua_LuaManager(state);
    RegisterLua_GameManager(state);
    RegisterLua_LuaHelper(state);
}

}  // namespace corvanta
