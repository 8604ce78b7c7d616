/*
 * Holds the opened script bundles in a map under normalised keys and reads script assets out of
 * them for the base file loader. Bundles enter one by one or from the manifest, and a bundle or
 * asset that is not found is answered with nullopt. A support read tries the bundle named by
 * SupportKeyOf first and then falls back to the base class.
 */
#include "scripting/LuaLoader.h"

#include <algorithm>
#include <cctype>

#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/TextAsset.h"
#include "resources/ResourceManager.h"
#include "scripting/Util.h"

namespace corvanta {
namespace eng = platform::engine;

LuaLoader* LuaLoader::instance_ = nullptr;

LuaLoader::LuaLoader() {
    instance_ = this;
    SetBundleMode(AppConst::LuaBundleMode);
}

LuaLoader::~LuaLoader() {
    // When a newer loader has already taken over instance_, destroying the older one must not
    // clear it.
    if (instance_ == this) instance_ = nullptr;
}

std::string LuaLoader::KeyOf(const std::string& bundleName) {
    std::string key = bundleName;
    // The prefix is matched before lowering, so only a lower-case "lua/" is cut: "lua/Lua_Update"
    // gives "lua_update", but "Lua/Core" gives "lua/core".
    if (key.rfind("lua/", 0) == 0) key.erase(0, 4);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

std::string LuaLoader::SupportKeyOf(const std::string& key) {
    // Replaces the first three characters, assumed to be "lua" and not checked; a shorter key
    // makes substr throw std::out_of_range.
    return key == "lua" ? "lua_corvanta" : "lua_corvanta" + key.substr(3);
}

void LuaLoader::AddBundle(const std::string& bundleName, bool fromPkg) {
    std::string key = KeyOf(bundleName);
    if (bundles_.count(key)) return;
    // A bundle that is already loaded is reused, and the file is opened only when none is found.
    auto bundle = eng::AssetBundle::FindLoaded(bundleName);
    if (!bundle) bundle = Util::LoadABFromFile(bundleName, fromPkg);
    if (!bundle) return;
    bundles_.emplace(key, std::move(bundle));
}

void LuaLoader::AddBundle() {
    ResourceManager* res = ResMgr();
    if (!res) return;
    auto manifest = res->assetBundleManifest();
    if (!manifest) return;
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        if (name.compare(0, 4, "lua/") == 0) AddBundle(name, false);
    }
}

void LuaLoader::RemoveBundle(const std::string& bundleName) {
    auto it = bundles_.find(KeyOf(bundleName));
    if (it == bundles_.end()) return;
    // Erasing the entry matters for LuaManager::ReLoadBundle: with the key still present, the
    // AddBundle that follows would return without loading anything.
    it->second->Unload(true);
    bundles_.erase(it);
}

ResourceManager* LuaLoader::ResMgr() {
    // Looked up on first use and again whenever the handle tests empty, so the loader can be built
    // before the manager is registered.
    if (!m_resMgr)
        m_resMgr = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    return m_resMgr.Get();
}

std::optional<LuaLoader::Bytes> LuaLoader::ReadFromBundle(const std::string& key,
                                                          const std::string& asset) {
    auto it = bundles_.find(key);
    // An entry alone does not prove the bundle is still open, as bundles can also be unloaded from
    // outside this class.
    if (it == bundles_.end() || !it->second->IsLoaded()) return std::nullopt;
    auto text = it->second->LoadAsset<eng::TextAsset>(asset);
    if (!text) return std::nullopt;
    return text->Bytes();
}

std::optional<LuaLoader::Bytes> LuaLoader::ReadFromSupportBundle(const std::string& key,
                                                                 const std::string& asset,
                                                                 const std::string& fileName) {
    if (auto bytes = ReadFromBundle(SupportKeyOf(key), asset)) return bytes;
    return LuaFileLoader::ReadFromSupportBundle(key, asset, fileName);
}

}  // namespace corvanta
