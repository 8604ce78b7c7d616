#include "platform/engine/assets/Asset.h"

#include <algorithm>

#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/TextAsset.h"

namespace corvanta::platform::engine {
namespace {

std::vector<AssetKind>& Kinds() {
    static std::vector<AssetKind> kinds = [] {
        std::vector<AssetKind> k;
        k.push_back({TextAsset::kTypeName,
                     [](std::string name, std::vector<std::uint8_t> bytes, const nlohmann::json&,
                        AssetBundle&, std::string&) -> std::shared_ptr<Asset> {
                         return std::make_shared<TextAsset>(std::move(name), std::move(bytes));
                     },
                     [](const Asset& a) { return dynamic_cast<const TextAsset*>(&a) != nullptr; }});
        k.push_back({AssetBundleManifest::kTypeName,
                     [](std::string name, std::vector<std::uint8_t> bytes, const nlohmann::json&,
                        AssetBundle&, std::string& error) -> std::shared_ptr<Asset> {
                         auto manifest = std::make_shared<AssetBundleManifest>();
                         manifest->SetName(std::move(name));
                         if (!manifest->Parse(std::string(bytes.begin(), bytes.end()), error))
                             return nullptr;
                         return manifest;
                     },
                     [](const Asset& a) {
                         return dynamic_cast<const AssetBundleManifest*>(&a) != nullptr;
                     }});
        return k;
    }();
    return kinds;
}

}  // namespace

void AssetKinds::Register(AssetKind kind) {
    auto& kinds = Kinds();
    auto it = std::find_if(kinds.begin(), kinds.end(),
                           [&](const AssetKind& k) { return k.typeName == kind.typeName; });
    if (it != kinds.end()) {
        *it = std::move(kind);
    } else {
        kinds.push_back(std::move(kind));
    }
}

const AssetKind* AssetKinds::Find(std::string_view typeName) {
    for (const auto& k : Kinds())
        if (k.typeName == typeName) return &k;
    return nullptr;
}

bool AssetIsOfType(const Asset& asset, std::string_view typeName, bool exact) {
    if (typeName.empty() || typeName == "Object") return true;
    if (exact) return typeName == asset.TypeName();
    const AssetKind* kind = AssetKinds::Find(typeName);
    return kind ? kind->matches(asset) : typeName == asset.TypeName();
}

TextAsset::TextAsset(std::string name, std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    SetName(std::move(name));
}

}  // namespace corvanta::platform::engine
