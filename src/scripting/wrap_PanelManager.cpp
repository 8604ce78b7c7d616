// Corvanta.PanelManager for the scripts.
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/PanelManager.h"
#include "scripting/ScriptingLua.h"

namespace corvanta {

// Publishes PanelManager in the Corvanta module, with Manager named as its base, and lets scripts
// open and close panels by name. CreatePanel is registered with and without a callback.
void RegisterLua_PanelManager(platform::lua::LuaState& state) {
    namespace eng = platform::engine;
    state.Module("Corvanta")
        .Class<PanelManager, Manager>("PanelManager")
        .Method("CreatePanel",
                [](PanelManager& p, const std::string& name,
                   std::function<void(eng::SceneObject*)> func) {
                    // func arrives by value and is moved on; the short form passes an empty
                    // std::function instead.
                    p.CreatePanel(name, std::move(func));
                })
        .Method("CreatePanel",
                [](PanelManager& p, const std::string& name) { p.CreatePanel(name, {}); })
        .Method("ClosePanel", [](PanelManager& p, const std::string& name) { p.ClosePanel(name); });
}

}  // namespace corvanta
