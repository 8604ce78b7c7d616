/*
 * Keeps the bundles in a vector in manifest order, with a map from each name to its position in
 * that vector. Parse fills both through Add, and ToJson writes the same shape back. The dependency
 * and hash queries look bundles up with Find, so an unknown name gives an empty result, not an
 * error.
 */
#include "platform/engine/assets/AssetBundleManifest.h"

#include <functional>
#include <unordered_set>

namespace corvanta::platform::engine {
bool AssetBundleManifest::Parse(const std::string& text, std::string& error) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("bundles") || !j["bundles"].is_array()) {
        error = "the manifest needs a \"bundles\" array";
        return false;
    }
    // Cleared only once the outer shape is accepted, so a text refused above leaves the current
    // contents alone.
    bundles_.clear();
    byName_.clear();
    for (const auto& b : j["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
            error = "every manifest entry needs a \"name\"";
            return false;
        }
        BundleInfo info;
        info.name = b["name"].get<std::string>();
        info.hash = b.value("hash", std::string());
        if (auto d = b.find("dependencies"); d != b.end() && d->is_array())
            for (const auto& dep : *d)
                if (dep.is_string()) info.dependencies.push_back(dep.get<std::string>());
        Add(std::move(info));
    }
    return true;
}

nlohmann::json AssetBundleManifest::ToJson() const {
    nlohmann::json bundles = nlohmann::json::array();
    for (const auto& b : bundles_)
        bundles.push_back({{"name", b.name}, {"hash", b.hash}, {"dependencies", b.dependencies}});
    return {{"bundles", bundles}};
}

void AssetBundleManifest::Add(BundleInfo info) {
    // The first entry of a name wins. The map takes the size before the push, which is the index
    // the new entry gets.
    if (byName_.count(info.name)) return;
    byName_.emplace(info.name, bundles_.size());
    bundles_.push_back(std::move(info));
}

// The pointer goes into the vector, so a later Add or Parse can invalidate it.
const AssetBundleManifest::BundleInfo* AssetBundleManifest::Find(std::string_view bundle) const {
    auto it = byName_.find(std::string(bundle));
    return it == byName_.end() ? nullptr : &bundles_[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    for (const auto& b : bundles_) names.push_back(b.name);
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    const BundleInfo* info = Find(bundle);
    return info ? info->dependencies : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    std::vector<std::string> out;
    // Starting with the bundle itself keeps a cycle from listing it as its own dependency. If A
    // needs B and C, B needs D and D needs A, the result for A is B, D, C. A dependency missing
    // from the manifest is listed but leads no further.
    std::unordered_set<std::string> seen{std::string(bundle)};
    std::function<void(std::string_view)> visit = [&](std::string_view name) {
        const BundleInfo* info = Find(name);
        if (!info) return;
        for (const auto& dep : info->dependencies) {
            if (!seen.insert(dep).second) continue;
            out.push_back(dep);
            visit(dep);
        }
    };
    visit(bundle);
    return out;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view bundle) const {
    const BundleInfo* info = Find(bundle);
    return info ? info->hash : std::string();
}

}  // namespace corvanta::platform::engine
