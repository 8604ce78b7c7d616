// Corvanta.GameManager for the scripts.
#include "core/GameManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/HostLuaClasses.h"

namespace corvanta {

// Registers GameManager with Manager as its base and without a New, so this binding gives scripts
// methods to call on an existing instance but no way to create one.
void RegisterLua_GameManager(platform::lua::LuaState& state) {
    state.Module("Corvanta")
        .Class<GameManager, Manager>("GameManager")
        .Method("CheckExtractResource", [](GameManager& g) { g.CheckExtractResource(); })
        .Method("OnResourceInited", [](GameManager& g) { g.OnResourceInited(); })
        .Method("AddMask",
                [](GameManager& g, int id, const std::string& cn, const std::string& name,
                   const std::string& path) {
                    // The cast keeps the low 16 bits, so an id arrives unchanged only from 0 to
                    // 65535; 65537 would become 1.
                    g.AddMask(static_cast<std::uint16_t>(id), cn, name, path);
                })
        .Method("AddRes", [](GameManager& g, int id, const std::string& name,
                             const std::string& path) { g.AddRes(id, name, path); })
        .Method("CaptureScreen", [](GameManager& g) { g.CaptureScreen(); })
        .StaticProperty("initialize", [] { return GameManager::initialize; });
}

}  // namespace corvanta
