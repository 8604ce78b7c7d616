// Assets are engine objects loaded from bundles or built-in resources: text assets, templates,
// textures, sprites, audio clips, materials, the bundle manifest. They are held by shared_ptr
// (their users) and by Handle (observers); unloading a bundle with its objects destroys them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {

class AssetBundle;

class Asset : public Object {
  public:
    static constexpr const char* kTypeName = "Asset";
    const char* TypeName() const override { return kTypeName; }
    // Marks the asset destroyed; users holding it see IsDestroyed().
    void Release() { MarkDestroyed(); }
};

// Where an asset being built finds the assets it refers to ({"asset": "<name>"} or
// {"asset": "<bundle>/<name>"}, optionally with "type"): a bundle, or the built-in resources.
class AssetSource {
  public:
    virtual ~AssetSource() = default;
    // Null, with a reason in `error`, when the reference names no loadable asset.
    virtual std::shared_ptr<Asset> ResolveReference(const nlohmann::json& ref,
                                                    std::string& error) = 0;
};

// An asset that one entry declares besides its main asset (the sprites of a texture).
struct SubAssetInfo {
    std::string name;
    std::string typeName;
};

// A kind of asset a bundle can hold: how it is built from an entry's bytes and settings.
struct AssetKind {
    std::string typeName;  // as in the bundle index: "TextAsset", "Texture2D", ...
    // Builds the asset; references to other assets are resolved through `source`.
    std::function<std::shared_ptr<Asset>(std::string name, std::vector<std::uint8_t> bytes,
                                         const nlohmann::json& settings, AssetSource& source,
                                         std::string& error)>
        build;
    // Whether an asset satisfies a request for this kind (its own type or a derived one).
    std::function<bool(const Asset&)> matches;
    // Optional: the sub-assets an entry's settings declare, known without building the entry.
    std::function<std::vector<SubAssetInfo>(const std::string& name,
                                            const nlohmann::json& settings)>
        declareSubAssets;
    // Optional: builds the declared sub-assets from the built main asset, in declared order.
    std::function<std::vector<std::shared_ptr<Asset>>(const std::shared_ptr<Asset>& main,
                                                      const nlohmann::json& settings)>
        buildSubAssets;
};

class AssetKinds {
  public:
    static void Register(AssetKind kind);
    static const AssetKind* Find(std::string_view typeName);
};

// An asset's exact runtime type name equals the requested one, or, for "Object"/"", any asset.
bool AssetIsOfType(const Asset& asset, std::string_view typeName, bool exact);

}  // namespace corvanta::platform::engine
