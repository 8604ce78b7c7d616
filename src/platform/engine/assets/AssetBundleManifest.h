// The manifest of a game's bundles: every bundle name in order, each bundle's dependencies and
// content hash. It is the one asset ("AssetBundleManifest") of the manifest bundle.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

class AssetBundleManifest final : public Asset {
  public:
    static constexpr const char* kTypeName = "AssetBundleManifest";
    const char* TypeName() const override { return kTypeName; }
    static constexpr const char* kAssetName = "AssetBundleManifest";

    struct BundleInfo {
        std::string name;
        std::string hash;
        std::vector<std::string> dependencies;  // direct ones, in order
    };

    // Parses the manifest's JSON text; false (and `error`) when malformed.
    bool Parse(const std::string& json, std::string& error);
    nlohmann::json ToJson() const;
    void Add(BundleInfo info);

    std::vector<std::string> GetAllAssetBundles() const;
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // Direct and indirect dependencies, each once, depth-first in declaration order; cycles are
    // cut.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    // "" for an unknown bundle.
    std::string GetAssetBundleHash(std::string_view bundle) const;

  private:
    const BundleInfo* Find(std::string_view bundle) const;
    std::vector<BundleInfo> bundles_;
    std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace corvanta::platform::engine
