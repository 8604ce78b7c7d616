// Where a bundle is read from and how an asset address splits into bundle and asset: the one
// home of the bundle path rule. The resource manager uses it directly; Util forwards to it for
// the scripts.
#pragma once

#include <memory>
#include <string>

namespace corvanta::platform::engine {
class AssetBundle;
}

namespace corvanta {

class BundlePaths {
  public:
    BundlePaths() = delete;

    // Opens a bundle synchronously: the persistent "/StreamingAssets/" copy, then "/ExAssets/",
    // then the shipped folder (only the shipped one when `fromPkg`). Null when missing.
    static std::shared_ptr<platform::engine::AssetBundle> LoadABFromFile(
        const std::string& bundleName, bool fromPkg);
    // A web address as it is; else the first of the persistent "/StreamingAssets/" and
    // "/ExAssets/" copies that exists; else the shipped folder's path.
    static std::string GetABFileURI(const std::string& bundleName);
    // Splits "bundle@folder/asset$sub" (lower-cased) into its parts.
    static void ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                    std::string& assetName, std::string& subAssetName, char mark,
                                    char subMark);
    // Always splits at '@' and '$', whatever `mark` says, and drops the sub-asset.
    static void ParseBundleAssetURI(const std::string& uri, std::string& bundleName,
                                    std::string& assetName, char mark);
    static std::string GetBundleAssetURI(const std::string& uri, char mark);
    static bool HasExABFile(const std::string& uri, char mark, char subMark);
};

}  // namespace corvanta
