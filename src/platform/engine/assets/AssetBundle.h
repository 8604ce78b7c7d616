// An asset bundle: a zip archive with an index ("bundle.json") of named, typed assets. A bundle
// is opened once; its assets are built on first load and cached until the bundle is unloaded.
// The file format is described in docs/bundles.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/assets/AsyncOperation.h"

namespace corvanta::platform::net {
class ZipArchive;
}

namespace corvanta::platform::engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;

struct AssetBundleEntry {
    std::string name;   // the asset's name, e.g. "Patcher.lua_64.bytes" or "ship"
    std::string path;   // the source path it was packed from, e.g. "Update/Patcher.lua"
    std::string type;   // its kind, e.g. "TextAsset"
    std::string entry;  // the archive entry holding its bytes
    nlohmann::json settings;
    std::vector<SubAssetInfo> subAssets;  // declared by the settings (sprites of a texture)
};

class AssetBundle final : public Object, public AssetSource {
  public:
    static constexpr const char* kTypeName = "AssetBundle";
    const char* TypeName() const override { return kTypeName; }
    static constexpr const char* kIndexEntry = "bundle.json";
    static constexpr int kFormatVersion = 1;

    // Opens a bundle file synchronously; null (and `error`) when it is missing, not a zip, has no
    // valid index, or a bundle of the same name is already loaded.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path,
                                                     std::string* error = nullptr);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes,
                                                       std::string* error = nullptr);
    // Opens a bundle on the frame loop.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

    static std::vector<std::shared_ptr<AssetBundle>> AllLoaded();
    static std::shared_ptr<AssetBundle> FindLoaded(std::string_view name);
    // Unloads every loaded bundle.
    static void UnloadAll(bool unloadAllLoadedObjects);
    // Drops the assets of bundles unloaded without their objects that nothing else holds;
    // true when any went. Resources::UnloadUnusedAssets calls it.
    static bool ForgetUnusedAssets();

    ~AssetBundle() override;

    const std::string& BundleName() const { return bundleName_; }
    const std::vector<AssetBundleEntry>& Entries() const { return entries_; }
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(std::string_view assetName) const { return FindEntry(assetName) != nullptr; }
    bool IsLoaded() const { return archive_ != nullptr; }

    // Matches the asset's name, its name without extension or its source path, in any case.
    const AssetBundleEntry* FindEntry(std::string_view assetName) const;

    // Loads one asset; type "" or "Object" accepts any kind. A name that is also a sub-asset's
    // (a sprite named like its texture) answers the main asset unless the type asks for the
    // sub-asset. Null when absent or of another kind.
    std::shared_ptr<Asset> LoadAsset(std::string_view assetName, std::string_view typeName = "");
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view assetName) {
        return std::dynamic_pointer_cast<T>(LoadAsset(assetName, T::kTypeName));
    }
    // Every asset of exactly this kind (all assets for "" or "Object"), in index order, each
    // entry's sub-assets following it.
    std::vector<std::shared_ptr<Asset>> LoadAllAssets(std::string_view typeName = "");
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string assetName,
                                                       std::string typeName = "");
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(std::string typeName = "");

    // {"asset": "<name>"} in this bundle, or {"asset": "<bundle>/<name>"} in a loaded bundle;
    // an optional "type" picks the kind (e.g. "Sprite" for a sprite named like its texture).
    std::shared_ptr<Asset> ResolveReference(const nlohmann::json& ref, std::string& error) override;

    // Closes the bundle; with `unloadAllLoadedObjects` the assets loaded from it are destroyed,
    // without it they stay usable (kept until Resources::UnloadUnusedAssets finds them unheld).
    void Unload(bool unloadAllLoadedObjects);

    // Internal.
    AssetBundle();

  private:
    bool Open(std::unique_ptr<net::ZipArchive> archive, const std::string& source,
              std::string* error);
    std::shared_ptr<Asset> Build(const AssetBundleEntry& entry);
    std::shared_ptr<Asset> FindSubAsset(std::string_view name, std::string_view typeName);

    std::string bundleName_;
    std::string source_;
    std::unique_ptr<net::ZipArchive> archive_;
    std::vector<AssetBundleEntry> entries_;
    std::unordered_map<std::string, std::size_t> lookup_;  // lower-case keys
    // The same keys with '\n' and the entry's declared kind appended.
    std::unordered_map<std::string, std::size_t> typedLookup_;
    std::unordered_map<std::size_t, std::shared_ptr<Asset>> loaded_;
    std::unordered_map<std::size_t, std::vector<std::shared_ptr<Asset>>> loadedSubs_;
    // Lower-case sub-asset name -> (entry, position among its sub-assets), in index order.
    std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> subLookup_;
    std::vector<bool> building_;  // entries being built, so circular references end
};

class AssetBundleCreateRequest final : public AsyncOperation {
  public:
    explicit AssetBundleCreateRequest(std::string path) : path_(std::move(path)) {}
    // The opened bundle, or null when it could not be opened.
    const std::shared_ptr<AssetBundle>& Bundle() const { return bundle_; }
    const std::string& Error() const { return error_; }

  protected:
    void Execute() override;

  private:
    std::string path_;
    std::shared_ptr<AssetBundle> bundle_;
    std::string error_;
};

class AssetBundleRequest final : public AsyncOperation {
  public:
    AssetBundleRequest(std::weak_ptr<AssetBundle> bundle, std::string name, std::string type,
                       bool all)
        : bundle_(std::move(bundle)), name_(std::move(name)), type_(std::move(type)), all_(all) {}
    // The first loaded asset (null when none).
    std::shared_ptr<Asset> AssetResult() const {
        return assets_.empty() ? nullptr : assets_.front();
    }
    const std::vector<std::shared_ptr<Asset>>& AllAssets() const { return assets_; }

  protected:
    void Execute() override;

  private:
    std::weak_ptr<AssetBundle> bundle_;
    std::string name_, type_;
    bool all_;
    std::vector<std::shared_ptr<Asset>> assets_;
};

}  // namespace corvanta::platform::engine
