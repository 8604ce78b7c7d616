// The host's script loader: reads chunks out of the script bundles by the loader's naming rule
// (and from the search folders for chunks marked "#A"). The last one created is the process's
// loader.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/engine/scene/Object.h"
#include "platform/lua/LuaFileLoader.h"

namespace corvanta::platform::engine {
class AssetBundle;
}

namespace corvanta {

class ResourceManager;

class LuaLoader : public platform::lua::LuaFileLoader {
  public:
    LuaLoader();
    ~LuaLoader() override;

    static LuaLoader* Instance() { return instance_; }

    // Opens the bundle (downloaded copy first, see Util::LoadABFromFile) and keeps it under its
    // key: the name without "lua/", in lower case. A bundle that cannot be opened, or a key already
    // present, changes nothing.
    void AddBundle(const std::string& bundleName, bool fromPkg);
    // Every "lua/" bundle of the resource manager's manifest.
    void AddBundle();
    void RemoveBundle(const std::string& bundleName);
    bool HasBundle(const std::string& key) const { return bundles_.count(key) > 0; }
    // Forgets every bundle (they are unloaded by the caller).
    void ClearBundles() { bundles_.clear(); }
    std::size_t BundleCount() const { return bundles_.size(); }

    // The bundle key of a bundle name ("lua/lua_update" -> "lua_update").
    static std::string KeyOf(const std::string& bundleName);
    // The key of the binding layer's own bundle for a chunk group key ("lua_core" ->
    // "lua_corvanta_core", "lua" -> "lua_corvanta").
    static std::string SupportKeyOf(const std::string& key);

  protected:
    std::optional<Bytes> ReadFromBundle(const std::string& key, const std::string& asset) override;
    std::optional<Bytes> ReadFromSupportBundle(const std::string& key, const std::string& asset,
                                               const std::string& fileName) override;

  private:
    ResourceManager* ResMgr();

    static LuaLoader* instance_;
    platform::engine::Handle<ResourceManager> m_resMgr;
    std::map<std::string, std::shared_ptr<platform::engine::AssetBundle>> bundles_;
};

}  // namespace corvanta
