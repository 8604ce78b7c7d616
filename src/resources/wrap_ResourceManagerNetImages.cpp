// Lua publication of the resource manager's network picture and upload members, added to the
// already published Corvanta.ResourceManager.
#include <map>
#include <optional>
#include <string>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "resources/ResourceManager.h"
#include "scripting/HostLuaClasses.h"

namespace corvanta {

void RegisterLua_ResourceManagerNetImages(platform::lua::LuaState& state) {
    using platform::lua::ClassBuilder;
    using Fields = std::optional<std::map<std::string, std::string>>;
    platform::lua::ClassInfo* cls = state.Runtime().Find<ResourceManager>();
    if (!cls) throw std::logic_error("ResourceManager must be published first");
    ClassBuilder<ResourceManager>(state.L(), *cls)
        .Method("LoadAssetFromLocal", &ResourceManager::LoadAssetFromLocal)
        .Method("saveToLocalFile", &ResourceManager::saveToLocalFile)
        .Method("ClearNetHeadData", &ResourceManager::ClearNetHeadData)
        .Method("ClearNetHeadDataByUrl", &ResourceManager::ClearNetHeadDataByUrl)
        .Method("ClearNetHeadDataByNum", &ResourceManager::ClearNetHeadDataByNum)
        .Method("SetMaxNetImage", &ResourceManager::SetMaxNetImage)
        .Method("UpLoadImageToServer", &ResourceManager::UpLoadImageToServer)
        .Method("UpLoadImageToServer",
                [](ResourceManager& self, ResourceManager::TextureHandle texture,
                   const std::string& url, Fields fields) {
                    self.UpLoadImageToServer(std::move(texture), url, std::move(fields), nullptr);
                })
        .Method("UpLoadLocalImage", &ResourceManager::UpLoadLocalImage)
        .Property("headFilePath",
                  [](const ResourceManager&) { return ResourceManager::headFilePath(); });
}

}  // namespace corvanta
