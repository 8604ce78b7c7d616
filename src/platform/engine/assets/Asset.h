// Assets are engine objects loaded from bundles or built-in resources: text assets, templates,
// textures, sprites, audio clips, materials, the bundle manifest. They are held by shared_ptr
// (their users) and by Handle (observers); unloading a bundle with its objects destroys them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Object.h"

namespace corvanta::platform::engine {

class AssetBundle;

class Asset : public Object {
  public:
    static constexpr const char* kTypeName = "Asset";
    const char* TypeName() const override { return kTypeName; }
    // Marks the asset destroyed; users holding it see IsDestroyed().
    void Release() { MarkDestroyed(); }
};

// A kind of asset a bundle can hold: how it is built from an entry's bytes and settings.
struct AssetKind {
    std::string typeName;  // as in the bundle index: "TextAsset", "Texture2D", ...
    // Builds the asset; `bundle` may be used to resolve references to other assets.
    std::function<std::shared_ptr<Asset>(std::string name, std::vector<std::uint8_t> bytes,
                                         const nlohmann::json& settings, AssetBundle& bundle,
                                         std::string& error)>
        build;
    // Whether an asset of runtime type name `runtimeType` satisfies a request for this kind.
    std::function<bool(const Asset&)> matches;
};

class AssetKinds {
  public:
    static void Register(AssetKind kind);
    static const AssetKind* Find(std::string_view typeName);
};

// An asset's exact runtime type name equals the requested one, or, for "Object"/"", any asset.
bool AssetIsOfType(const Asset& asset, std::string_view typeName, bool exact);

}  // namespace corvanta::platform::engine
