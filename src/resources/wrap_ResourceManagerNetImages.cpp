// Lua publication of the resource manager's network picture and upload members, added to the
// already published Corvanta.ResourceManager.
#include <map>
#include <optional>
#include <string>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesLua.h"

namespace corvanta {

// Extends the class record that RegisterLua_ResourceManager created in the same Lua state instead
// of publishing a class of its own, so both sets of members end up on one script class. It has to
// run after that function on each state.
void RegisterLua_ResourceManagerNetImages(platform::lua::LuaState& state) {
    using platform::lua::ClassBuilder;
    using Fields = std::optional<std::map<std::string, std::string>>;
    platform::lua::ClassInfo* cls = state.Runtime().Find<ResourceManager>();
    // Without this check a wrong registration order would dereference a null record on the next
    // line.
    if (!cls) throw std::logic_error("ResourceManager must be published first");
    ClassBuilder<ResourceManager>(state.L(), *cls)
        // The texture is made for this one caller: Lua shares it, or it would go as soon as the
        // callback returns.
        .Method(
            "LoadAssetFromLocal",
            [](ResourceManager& self, const std::string& url,
               std::optional<platform::lua::LuaFunction> fn) {
                // Stays empty when the script passes nil or an invalid function, so
                // LoadAssetFromLocal receives an empty callback, not a wrapper around nothing.
                NetImageCallback done;
                // The first test asks whether an argument came at all, the second whether it holds
                // a function; the order matters because *fn on an empty optional is undefined.
                if (fn && *fn)
                    done = [fn = std::move(*fn)](const ResourceManager::TextureHandle& texture,
                                                 const std::string& address) {
                        // Tested again at call time, since the Lua state may have closed between
                        // the request and its answer.
                        if (fn.IsValid())
                            fn.Call(
                                platform::lua::ScriptOwned<platform::engine::Texture2D>{texture},
                                address);
                    };
                self.LoadAssetFromLocal(url, std::move(done));
            })
        .Method("saveToLocalFile", &ResourceManager::saveToLocalFile)
        .Method("ClearNetHeadData", &ResourceManager::ClearNetHeadData)
        .Method("ClearNetHeadDataByUrl", &ResourceManager::ClearNetHeadDataByUrl)
        .Method("ClearNetHeadDataByNum", &ResourceManager::ClearNetHeadDataByNum)
        .Method("SetMaxNetImage", &ResourceManager::SetMaxNetImage)
        .Method("UpLoadImageToServer", &ResourceManager::UpLoadImageToServer)
        .Method("UpLoadImageToServer",
                [](ResourceManager& self, ResourceManager::TextureHandle texture,
                   const std::string& url, Fields fields) {
                    // The form without a callback: nullptr fills the fourth parameter, and a nil
                    // fields argument arrives as nullopt.
                    self.UpLoadImageToServer(std::move(texture), url, std::move(fields), nullptr);
                })
        .Method("UpLoadLocalImage", &ResourceManager::UpLoadLocalImage)
        .Property("headFilePath",
                  [](const ResourceManager&) { return ResourceManager::headFilePath(); });
}

}  // namespace corvanta
