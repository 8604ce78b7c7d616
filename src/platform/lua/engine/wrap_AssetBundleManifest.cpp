// Corvanta.AssetBundleManifest: every bundle of the game, their dependencies and hashes.
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::AssetBundleManifest;

// Binds four lookup methods of the manifest straight to the engine and registers no constructor.
void RegisterLua_AssetBundleManifest(LuaModule& m) {
    // Naming engine::Asset as the base places the manifest in the published asset hierarchy, next
    // to the other asset classes registered in the same way.
    m.Class<AssetBundleManifest, engine::Asset>("AssetBundleManifest")
        .Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
        .Method("GetDirectDependencies", &AssetBundleManifest::GetDirectDependencies)
        .Method("GetAllDependencies", &AssetBundleManifest::GetAllDependencies)
        .Method("GetAssetBundleHash", &AssetBundleManifest::GetAssetBundleHash);
}

}  // namespace corvanta::platform::lua::engine_wrap
