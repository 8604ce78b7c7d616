// Lua publication of Corvanta.LuaReloadHelper: the script folder and the reload calls.
#include <string>
#include <vector>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaReloadHelper.h"
#include "scripting/ScriptingLua.h"

namespace corvanta {

// Publishes the static members of LuaReloadHelper in the Corvanta module.
void RegisterLua_LuaReloadHelper(platform::lua::LuaState& state) {
    // Reading luaPath runs LuaPath(), while writing it stores straight into the static field, so
    // any work done in the getter happens on reads and not on writes.
    state.Module("Corvanta")
        .Class<LuaReloadHelper>("LuaReloadHelper")
        .StaticProperty(
            "luaPath", [] { return LuaReloadHelper::LuaPath(); },
            [](const std::string& path) { LuaReloadHelper::luaPath = path; })
        .Static("Init", &LuaReloadHelper::Init)
        .Static("GetReloadList", [] { return LuaReloadHelper::GetReloadList(); })
        .Static("ReloadLuaFile", [] { LuaReloadHelper::ReloadLuaFile(); });
}

}  // namespace corvanta
