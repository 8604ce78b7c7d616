// Corvanta.AssetBundle: loading assets from an opened bundle, and unloading it. Scripts receive
// bundles from the host's resource code; opening bundle files is the host's business.
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::AssetBundle;

void RegisterLua_AssetBundle(LuaModule& m) {
    m.Class<AssetBundle, engine::Object>("AssetBundle")
        .Property("bundleName", &AssetBundle::BundleName)
        .Property("isLoaded", &AssetBundle::IsLoaded)
        .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
        .Method("Contains", &AssetBundle::Contains)
        // A type name ("TextAsset", ...) narrows the search; nil when absent or of another kind.
        .Method("LoadAsset",
                [](AssetBundle& b, std::string_view name, std::optional<std::string_view> type) {
                    return b.LoadAsset(name, type.value_or(std::string_view()));
                })
        .Method("LoadAllAssets",
                [](AssetBundle& b, std::optional<std::string_view> type) {
                    return b.LoadAllAssets(type.value_or(std::string_view()));
                })
        .Method("LoadAssetAsync",
                [](AssetBundle& b, std::string name, std::optional<std::string> type) {
                    return b.LoadAssetAsync(std::move(name), type.value_or(std::string()));
                })
        .Method("LoadAllAssetsAsync",
                [](AssetBundle& b, std::optional<std::string> type) {
                    return b.LoadAllAssetsAsync(type.value_or(std::string()));
                })
        .Method("Unload", &AssetBundle::Unload);
}

}  // namespace corvanta::platform::lua::engine_wrap
