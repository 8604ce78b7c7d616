// Loads assets from asset bundles with their dependencies and counts references per bundle:
// each bundle is read once however many requests arrive while it loads, every request is
// answered on a later frame, and bundles are unloaded when their references are released.
// Registered as "ResourceManager".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Manager.h"
#include "platform/engine/Task.h"
#include "platform/lua/LuaFunction.h"
#include "resources/NetImage.h"

namespace corvanta::platform::engine {
class Asset;
class AssetBundle;
class AssetBundleManifest;
class Material;
class ObjectTemplate;
}  // namespace corvanta::platform::engine

namespace corvanta {

// One loaded bundle and the references held on it.
class AssetBundleInfo {
  public:
    explicit AssetBundleInfo(std::shared_ptr<platform::engine::AssetBundle> assetBundle)
        : m_AssetBundle(std::move(assetBundle)) {}
    std::shared_ptr<platform::engine::AssetBundle> m_AssetBundle;
    std::int32_t m_ReferencedCount = 0;
};

using AssetList = std::vector<std::shared_ptr<platform::engine::Asset>>;
// (bundle, loaded objects, the request's url); a failed load answers (null, null, "").
using BundleLoadCallback =
    std::function<void(const std::shared_ptr<platform::engine::AssetBundle>& bundle,
                       const AssetList* objects, const std::string& url)>;

// One call of LoadAsset, waiting for its bundle.
struct LoadAssetRequest {
    std::string assetType;  // an engine asset type name: "GameObject", "Texture2D", ...
    std::vector<std::string> assetNames;
    platform::lua::LuaFunction luaFunc;  // empty: none
    BundleLoadCallback sharpFunc;        // empty: none
    bool loadSubAssets = false;
    std::string url;
};

class ResourceManager : public Manager {
    CORVANTA_COMPONENT(ResourceManager, Manager)
  public:
    // Seconds between two looks at a dependency that another load is bringing in.
    static constexpr double kDependencyPollSeconds = 1.5;
    // Seconds between two looks at a web bundle download.
    static constexpr double kWebPollSeconds = 1.0;

    // Loads the manifest bundle's manifest, then calls initOK (also when none was found).
    void Initialize(const std::string& manifestName, std::function<void()> initOK);

    // Queues a request and starts the bundle's load unless one is running. False when the call
    // failed and nothing was queued (unknown bundle, malformed version).
    bool LoadAsset(const std::string& assetType, const std::string& abName,
                   const std::vector<std::string>& assetNames, const std::string& assetUrl,
                   BundleLoadCallback sharpFunc, platform::lua::LuaFunction luaFunc,
                   bool loadSubAssets);

    void LoadPrefab(const std::string& abName, const std::string& assetName,
                    BundleLoadCallback func);
    void LoadPrefab(const std::string& abName, const std::vector<std::string>& assetNames,
                    BundleLoadCallback func);
    void LoadPrefab(const std::string& abName, const std::vector<std::string>& assetNames,
                    platform::lua::LuaFunction func);
    // "bundle@asset" style uri; the callback gets the first loaded template, or null.
    void LoadPrefab(const std::string& uri,
                    std::function<void(std::shared_ptr<platform::engine::ObjectTemplate>)> func);

    // A material with the template's shader and properties and the uri's texture as main
    // texture, built once per uri; a cached one is answered within the call.
    void LoadMaterial(const std::string& uri, std::shared_ptr<platform::engine::Material> mat,
                      std::function<void(std::shared_ptr<platform::engine::Material>)> func);

    // A built-in resource (the game folder's Resources/), synchronously.
    std::shared_ptr<platform::engine::Asset> Load(const std::string& path);

    // Releases one reference of the bundle and one of each of its dependencies.
    void UnloadAssetBundle(const std::string& abName, bool isThorough);

    // The record, or null when the bundle (or one of its recorded dependencies) is not loaded.
    std::shared_ptr<AssetBundleInfo> GetLoadedAssetBundle(const std::string& abName) const;
    // The full bundle name of a short one by the manifest; a name with '/' as it is.
    std::optional<std::string> GetRealAssetPath(const std::string& abName) const;
    // Splits a web bundle address into bundle key, version and download url. False when the
    // number after "?ver=" is not an unsigned 32-bit decimal.
    bool ParseBundleName(bool isWebAb, std::string& bundleName, std::uint32_t& verCode,
                         std::string& url) const;

    std::shared_ptr<platform::engine::AssetBundleManifest> assetBundleManifest() const {
        return m_AssetBundleManifest;
    }

    // --- inspection (diagnostics and tests) ---
    const std::vector<std::string>& AllManifest() const { return m_AllManifest; }
    bool IsLoading(const std::string& abName) const { return m_LoadRequests.count(abName) > 0; }
    const std::map<std::string, std::vector<std::string>>& Dependencies() const {
        return m_Dependencies;
    }
    // The reference count of a loaded bundle; nothing when it has no record.
    std::optional<std::int32_t> ReferenceCount(const std::string& abName) const;
    std::size_t CachedMaterialCount() const { return m_matDic.size(); }

    // --- network pictures and uploads (ResourceManagerNetImages.cpp) ---
    // Uploads of pictures wider or higher than this are refused.
    static constexpr int kMaxUploadSide = 512;
    // (server response text, code): 1 uploaded, 0 request failed, 2 no texture, 3 too large.
    using UploadCallback = std::function<void(const std::string&, int)>;
    using TextureHandle = std::shared_ptr<platform::engine::Texture2D>;

    static std::string UrlToABName(const std::string& url);
    // The cache folder and file names of an address; false when it has no cache file.
    static bool UrlToFileName(const std::string& url, std::string& folderName,
                              std::string& fileName);
    // The persistent data folder + "/head".
    static std::string headFilePath();
    void LoadAssetFromNet(const std::string& url, NetImageCallback sharpFunc,
                          platform::lua::LuaFunction luaFunc = {});
    void LoadAssetFromLocalAndSave(const std::string& url, const std::string& local,
                                   NetImageCallback sharpFunc,
                                   platform::lua::LuaFunction luaFunc = {});
    void LoadAssetFromLocal(const std::string& url, NetImageCallback callback);
    void saveToLocalFile(const std::string& url, const TextureHandle& texture, bool deleteOld);
    void ClearNetHeadData();
    void ClearNetHeadDataByUrl(const std::string& url);
    void ClearNetHeadDataByNum();
    void SetMaxNetImage(int n);
    int MaxNetImage() const { return _maxNetImage; }
    void UpLoadImageToServer(TextureHandle texture, const std::string& url,
                             std::optional<std::map<std::string, std::string>> fields,
                             UploadCallback callback);
    std::string UpLoadLocalImage() { return ""; }
    const std::map<std::string, NetImage>& NetImages() const { return m_netImages; }
    bool IsNetImageLoading(const std::string& key) const {
        return m_LoadNetRequests.count(key) > 0;
    }

  private:
    platform::engine::Task OnLoadAsset(std::string abName, bool isWebAb, std::uint32_t verCode,
                                       std::string url);
    platform::engine::Task OnLoadAssetBundle(std::string abName, std::string type, bool isWebAb,
                                             std::uint32_t verCode, std::string url);
    // One reference of one bundle; unloads it when none is left and no load is pending.
    void ReleaseBundle(const std::string& abName, bool isThorough);
    // Forgets the records of bundles that were closed behind the manager's back (the Lua
    // manager's UnloadAllAssetBundles closes every bundle of the engine), so that they are
    // opened again instead of being served from a closed bundle.
    void ForgetClosedBundles();
    // Gives back the reference a failed load took on one of its dependencies; never unloads a
    // bundle that was loaded before that load or that another bundle depends on.
    void GiveBack(const std::string& dependency, bool loadedHere);
    // Whether `dependency` is (through the loads it waits for) waiting for `abName`.
    bool WaitsFor(const std::string& dependency, const std::string& abName) const;
    void ServeFailed(const std::string& abName);
    void RequestNetImage(const std::string& key, const std::string& url, const std::string& readUrl,
                         NetImageCallback sharpFunc, platform::lua::LuaFunction luaFunc);
    platform::engine::Task LoadNetImageTask(std::string key, std::string readUrl);
    platform::engine::Task LoadLocalImageTask(std::string url, NetImageCallback callback);
    platform::engine::Task UploadImageTask(TextureHandle texture, std::string url,
                                           std::optional<std::map<std::string, std::string>> fields,
                                           UploadCallback callback);

    std::shared_ptr<platform::engine::AssetBundleManifest> m_AssetBundleManifest;
    std::vector<std::string> m_AllManifest;
    std::map<std::string, std::vector<std::string>> m_Dependencies;
    std::map<std::string, std::shared_ptr<AssetBundleInfo>> m_LoadedAssetBundles;
    std::map<std::string, std::vector<LoadAssetRequest>> m_LoadRequests;
    std::map<std::string, std::shared_ptr<platform::engine::Material>> m_matDic;
    // Bundle load -> the dependency it is waiting for, so that loads waiting for each other
    // (a dependency cycle) end instead of waiting forever.
    std::map<std::string, std::string> m_WaitingFor;

    int _maxNetImage = 60;
    std::map<std::string, std::vector<LoadNetAssetRequest>> m_LoadNetRequests;
    std::map<std::string, NetImage> m_netImages;
};

}  // namespace corvanta
