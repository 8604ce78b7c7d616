// Lua publication of Corvanta.ResourceManager's bundle members (and Corvanta.AssetBundleInfo):
// loading templates and materials from bundles, built-in resources, unloading, the manifest.
// Script callbacks run on a later frame on the main thread; once the state has closed they are
// skipped.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/render/Material.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesLua.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
namespace lua = platform::lua;
using Callback = std::optional<lua::LuaFunction>;

bool Usable(const Callback& fn) {
    return fn && fn->IsValid();
}

// (bundle, objects, url); a failed load answers (nil, nil, "").
BundleLoadCallback BundleCallback(Callback fn) {
    if (!fn || !*fn) return {};
    return [fn = std::move(*fn)](const std::shared_ptr<eng::AssetBundle>& bundle,
                                 const AssetList* objects, const std::string& url) {
        if (!fn.IsValid()) return;
        if (objects) {
            fn.Call(bundle, *objects, url);
        } else {
            fn.Call(bundle, nullptr, url);
        }
    };
}

}  // namespace

void RegisterLua_ResourceManager(platform::lua::LuaState& state) {
    using Names = std::vector<std::string>;
    auto corvanta = state.Module("Corvanta");
    corvanta.Class<AssetBundleInfo>("AssetBundleInfo")
        .ReadOnlyField("m_AssetBundle", &AssetBundleInfo::m_AssetBundle)
        .ReadOnlyField("m_ReferencedCount", &AssetBundleInfo::m_ReferencedCount);
    corvanta.Class<ResourceManager, Manager>("ResourceManager")
        .Method("Initialize",
                [](ResourceManager& self, const std::string& manifestName, Callback initOK) {
                    std::function<void()> done;
                    if (initOK && *initOK)
                        done = [fn = std::move(*initOK)] {
                            if (fn.IsValid()) fn.Call();
                        };
                    self.Initialize(manifestName, std::move(done));
                })
        .Method("Initialize",
                [](ResourceManager& self, const std::string& manifestName) {
                    self.Initialize(manifestName, nullptr);
                })
        // A built-in resource as its own class (nil when absent).
        .Method("Load", &ResourceManager::Load)
        // function(bundle, objects, url), also called (nil, nil, "") when the bundle fails.
        .Method("LoadPrefab",
                [](ResourceManager& self, const std::string& abName, const std::string& assetName,
                   Callback fn) { self.LoadPrefab(abName, assetName, BundleCallback(fn)); })
        // function(bundle, objects), called only when the bundle loaded.
        .Method("LoadPrefab",
                [](ResourceManager& self, const std::string& abName, const Names& assetNames,
                   Callback fn) {
                    self.LoadPrefab(abName, assetNames, fn ? std::move(*fn) : lua::LuaFunction());
                })
        // "bundle@asset": function(template), with nil when the asset is no template.
        .Method("LoadPrefab",
                [](ResourceManager& self, const std::string& uri, Callback fn) {
                    std::function<void(std::shared_ptr<eng::ObjectTemplate>)> done;
                    if (fn && *fn)
                        done = [fn = std::move(*fn)](std::shared_ptr<eng::ObjectTemplate> t) {
                            if (fn.IsValid()) fn.Call(t);
                        };
                    self.LoadPrefab(uri, std::move(done));
                })
        // function(material); a cached material is answered within the call.
        .Method("LoadMaterial",
                [](ResourceManager& self, const std::string& uri,
                   std::shared_ptr<eng::Material> templ, Callback fn) {
                    std::function<void(std::shared_ptr<eng::Material>)> done;
                    if (Usable(fn))
                        done = [fn = std::move(*fn)](std::shared_ptr<eng::Material> mat) {
                            // Lua shares the material: one built for a failed load is kept by
                            // nothing else.
                            if (fn.IsValid()) fn.Call(lua::ScriptOwned<eng::Material>{mat});
                        };
                    self.LoadMaterial(uri, std::move(templ), std::move(done));
                })
        .Method("UnloadAssetBundle", &ResourceManager::UnloadAssetBundle)
        .Method("UnloadAssetBundle",
                [](ResourceManager& self, const std::string& abName) {
                    self.UnloadAssetBundle(abName, false);
                })
        .Method("GetLoadedAssetBundle", &ResourceManager::GetLoadedAssetBundle)
        // The full bundle name of a short one; nil (and an error line) when the manifest has none.
        .Method("GetRealAssetPath", &ResourceManager::GetRealAssetPath)
        .Property("assetBundleManifest", &ResourceManager::assetBundleManifest);
}

}  // namespace corvanta
