// Corvanta.LuaManager for the scripts.
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaManager.h"
#include "scripting/ScriptingLua.h"

namespace corvanta {

// Publishes LuaManager in the Corvanta module, with Manager named as its base, and forwards each
// script call to the same method of the manager object. The calls that run or look up script code
// pass their result back to Lua. LuaGC, ReLoadBundle, UnloadAllAssetBundles and Close return
// nothing.
void RegisterLua_LuaManager(platform::lua::LuaState& state) {
    using Values = std::vector<platform::lua::LuaValue>;
    // The quoted names are what scripts call, so changing one breaks the scripts that use it even
    // though the C++ still compiles.
    state.Module("Corvanta")
        .Class<LuaManager, Manager>("LuaManager")
        .Method("DoFile", [](LuaManager& m, const std::string& file) { return m.DoFile(file); })
        .Method("DoString",
                [](LuaManager& m, const std::string& chunk) { return m.DoString(chunk); })
        .Method("DoExists", [](LuaManager& m, const std::string& file) { return m.DoExists(file); })
        .Method("CallFunction", [](LuaManager& m, const std::string& name,
                                   Values args) { return m.CallFunction(name, args); })
        .Method("GetLuaTable",
                [](LuaManager& m, const std::string& path) { return m.GetLuaTable(path); })
        .Method("LuaGC", [](LuaManager& m) { m.LuaGC(); })
        .Method("ReLoadBundle", [](LuaManager& m, const std::string& name,
                                   bool fromPkg) { m.ReLoadBundle(name, fromPkg); })
        .Method("UnloadAllAssetBundles", [](LuaManager& m) { m.UnloadAllAssetBundles(); })
        .Method("Close", [](LuaManager& m) { m.Close(); });
}

}  // namespace corvanta
