/*
 * Keeps the table of asset kinds that tells a bundle how to turn an entry's bytes and settings
 * into an object. The table is filled with the built-in kinds on first use; Register then adds to
 * it or replaces a kind, and Find looks one up by type name. Builders report failure by returning
 * null with a reason in `error`. Those for materials and templates also receive the AssetSource,
 * through which they can load the assets they refer to. AssetIsOfType uses the same table to
 * decide whether a built asset satisfies a request.
 */
#include "platform/engine/assets/Asset.h"

#include <algorithm>

#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/JsonAssetKinds.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/JsonText.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/text/Font.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

// The pointer form of dynamic_cast gives null on a mismatch instead of throwing, and it accepts
// derived types too.
template <class T>
std::function<bool(const Asset&)> MatchesType() {
    return [](const Asset& a) { return dynamic_cast<const T*>(&a) != nullptr; };
}

// Syntax errors name the asset, line and column: "Lamp:3:7: syntax error ...".
json ParseJson(const std::string& name, const std::vector<std::uint8_t>& bytes,
               std::string& error) {
    // On failure the result is a null JSON value, which a document consisting of `null` gives as
    // well. Callers therefore test `error`, and it must be empty when passed in.
    auto j = ParseJsonText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name, error);
    return j ? std::move(*j) : json();
}

std::shared_ptr<Texture2D> BuildTexture(std::string name, const std::vector<std::uint8_t>& bytes,
                                        const json& settings, std::string& error) {
    auto texture = Texture2D::Decode(std::move(name), bytes, &error);
    // A texture whose settings are refused is dropped rather than returned half configured. When
    // decoding fails, the null falls through with the decoder's own message.
    if (texture && !texture->ApplySettings(settings, error)) return nullptr;
    return texture;
}

// Order matters where names repeat, since Find returns the first match.
std::vector<AssetKind> BuiltInKinds() {
    std::vector<AssetKind> k;
    // Any bytes make a text asset, so this builder does not fail and ignores `error`.
    k.push_back({TextAsset::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json&, AssetSource&,
                    std::string&) -> std::shared_ptr<Asset> {
                     return std::make_shared<TextAsset>(std::move(name), std::move(bytes));
                 },
                 MatchesType<TextAsset>(),
                 {},
                 {}});
    k.push_back({AssetBundleManifest::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json&, AssetSource&,
                    std::string& error) -> std::shared_ptr<Asset> {
                     auto manifest = std::make_shared<AssetBundleManifest>();
                     manifest->SetName(std::move(name));
                     // Parse takes text, so the bytes are copied into a string. A manifest that
                     // does not parse is discarded.
                     if (!manifest->Parse(std::string(bytes.begin(), bytes.end()), error))
                         return nullptr;
                     return manifest;
                 },
                 MatchesType<AssetBundleManifest>(),
                 {},
                 {}});
    // A texture; its settings may declare sprites, loaded as its sub-assets.
    k.push_back({Texture2D::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json& settings,
                    AssetSource&, std::string& error) -> std::shared_ptr<Asset> {
                     return BuildTexture(std::move(name), bytes, settings, error);
                 },
                 MatchesType<Texture>(),
                 [](const std::string& name, const json& settings) {
                     std::vector<SubAssetInfo> subs;
                     // AssetBundle later pairs built sprites with these names by equality, so they
                     // must agree with the names that FromSettings gives its sprites.
                     for (auto& n : Sprite::DeclaredNames(name, settings))
                         subs.push_back({std::move(n), Sprite::kTypeName});
                     return subs;
                 },
                 [](const std::shared_ptr<Asset>& main, const json& settings) {
                     std::vector<std::shared_ptr<Asset>> out;
                     std::vector<std::string> errors;
                     auto texture = std::dynamic_pointer_cast<Texture2D>(main);
                     for (auto& s : Sprite::FromSettings(texture, settings, &errors))
                         out.push_back(std::move(s));
                     // A sprite error is logged and does not fail the texture; the sprites that
                     // did build are still returned.
                     for (const auto& e : errors) Log::Error("Texture " + main->Name() + ": " + e);
                     return out;
                 }});
    // A picture packed as one sprite: the texture is built and held by the sprite.
    k.push_back({Sprite::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json& settings,
                    AssetSource&, std::string& error) -> std::shared_ptr<Asset> {
                     auto texture = BuildTexture(name, bytes, settings, error);
                     if (!texture) return nullptr;
                     // value() throws when called on anything but an object, so settings of
                     // another type, including null, are replaced by an empty object first.
                     json sprite = settings.is_object() ? settings.value("sprite", json::object())
                                                        : json::object();
                     // value() returns whatever is stored under "sprite", so a non-object is
                     // swapped for {} here: {"sprite": 5} becomes {"sprite": {}}. Passing this one
                     // member alone keeps the entry's other settings from declaring further
                     // sprites; the texture's settings were already applied in BuildTexture.
                     json single = {{"sprite", sprite.is_object() ? sprite : json::object()}};
                     std::vector<std::string> errors;
                     auto sprites = Sprite::FromSettings(texture, single, &errors);
                     if (sprites.empty()) {
                         // FromSettings may give no sprite and no message, so a reason is supplied
                         // to keep the bundle's log line meaningful.
                         error = errors.empty() ? "the picture is empty" : errors.front();
                         return nullptr;
                     }
                     return sprites.front();
                 },
                 MatchesType<Sprite>(),
                 {},
                 {}});
    k.push_back({Font::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json&, AssetSource&,
                    std::string& error) -> std::shared_ptr<Asset> {
                     return Font::FromBytes(std::move(name), std::move(bytes), &error);
                 },
                 MatchesType<Font>(),
                 {},
                 {}});
    k.push_back({AudioClip::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json&, AssetSource&,
                    std::string& error) -> std::shared_ptr<Asset> {
                     return AudioClip::Decode(std::move(name), bytes, &error);
                 },
                 MatchesType<AudioClip>(),
                 {},
                 {}});
    k.push_back({Material::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json&,
                    AssetSource& source, std::string& error) -> std::shared_ptr<Asset> {
                     json d = ParseJson(name, bytes, error);
                     // Tested instead of `d`, since a null value alone does not tell a syntax
                     // error from a document that says `null`.
                     if (!error.empty()) return nullptr;
                     return Material::FromJson(std::move(name), d, source, error);
                 },
                 MatchesType<Material>(),
                 {},
                 {}});
    k.push_back({ObjectTemplate::kTypeName,
                 [](std::string name, std::vector<std::uint8_t> bytes, const json&,
                    AssetSource& source, std::string& error) -> std::shared_ptr<Asset> {
                     json d = ParseJson(name, bytes, error);
                     if (!error.empty()) return nullptr;
                     // The name is moved only now because ParseJson needed it for its error
                     // positions.
                     return ObjectTemplate::FromJson(std::move(name), std::move(d), source, error);
                 },
                 MatchesType<ObjectTemplate>(),
                 {},
                 {}});
    // Appended last, so a kind in this list that reused a type name from above would not be found.
    for (AssetKind& kind : JsonAssetKindList()) k.push_back(std::move(kind));
    return k;
}

// A function-local static is built on the first call, so registration from another file's static
// initialiser finds the table ready.
std::vector<AssetKind>& Kinds() {
    static std::vector<AssetKind> kinds = BuiltInKinds();
    return kinds;
}

}  // namespace

// Replacing happens in place, so a type name stays unique among registered kinds. A new name may
// reallocate the table and invalidate pointers from Find. Register before assets are built:
// AssetBundle::Build holds such a pointer while a builder runs.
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

// An exact request compares the runtime type name. Otherwise the registered kind decides, which
// lets derived types through; a name with no registered kind falls back to the exact comparison.
bool AssetIsOfType(const Asset& asset, std::string_view typeName, bool exact) {
    if (typeName.empty() || typeName == "Object") return true;
    if (exact) return typeName == asset.TypeName();
    const AssetKind* kind = AssetKinds::Find(typeName);
    return kind ? kind->matches(asset) : typeName == asset.TypeName();
}

// Takes over the buffer as it is; the bytes are neither decoded nor checked here.
TextAsset::TextAsset(std::string name, std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    SetName(std::move(name));
}

}  // namespace corvanta::platform::engine
