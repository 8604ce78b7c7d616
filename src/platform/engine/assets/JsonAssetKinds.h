// The asset kinds written as JSON files with an ending of their own, besides templates and
// materials: meshes, animation clips, animator controllers and particle settings. Bundles,
// built-in resources and the packer all classify files and build these kinds from here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

struct JsonAssetFileKind {
    std::string_view suffix;    // ".mesh.json"
    std::string_view typeName;  // "Mesh"
};

std::span<const JsonAssetFileKind> JsonAssetFileKinds();
// The kind a file name's ending gives (any case); null when it is not one of these.
const JsonAssetFileKind* JsonAssetKindOf(std::string_view fileName);

// How bundles and resources build them; added to the built-in asset kinds.
std::vector<AssetKind> JsonAssetKindList();

// Why this JSON would not build as the kind ("" when it would). References to other assets
// are only checked for their form, not followed.
std::string CheckJsonAsset(std::string_view typeName, const nlohmann::json& j);

}  // namespace corvanta::platform::engine
