/*
 * Maps file endings to asset kinds and builds those kinds from JSON. The table kKinds drives both
 * the classification by file name and the list of builders, and Build picks the loader by type
 * name. The builders parse the bytes and pass an AssetSource for references to sprites and clips;
 * CheckJsonAsset runs the same Build without a source.
 */
#include "platform/engine/assets/JsonAssetKinds.h"

#include <array>

#include "platform/engine/animation/AnimationClip.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/render/MeshJson.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/system/JsonText.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

// A new kind needs a row here, a branch in Build and one in JsonAssetKindList, whose final else
// gives any other kind the ParticleSettings matcher.
constexpr std::array<JsonAssetFileKind, 4> kKinds{{
    {".mesh.json", "Mesh"},
    {".anim.json", "AnimationClip"},
    {".controller.json", "AnimatorController"},
    {".particles.json", "ParticleSettings"},
}};

template <class T>
std::function<bool(const Asset&)> MatchesType() {
    return [](const Asset& a) { return dynamic_cast<const T*>(&a) != nullptr; };
}

// A reference resolved as the kind it must be; a miss is a warning and leaves it empty, as in
// templates and materials.
template <class T>
std::shared_ptr<T> Resolve(AssetSource& source, const std::string& owner, json ref) {
    // A reference without a type gets the one expected here. `ref` is a copy, so the caller's JSON
    // stays as it was.
    if (!ref.contains("type")) ref["type"] = T::kTypeName;
    std::string why;
    // An asset of another kind casts to null and is reported like a missing one.
    auto asset = std::dynamic_pointer_cast<T>(source.ResolveReference(ref, why));
    if (!asset)
        Log::Warning(owner + ": asset " + ref["asset"].dump() + " " +
                     (why.empty() ? "not found" : why));
    return asset;
}

std::shared_ptr<Asset> Build(std::string_view type, std::string name, const json& j,
                             AssetSource* source, std::string& error) {
    // Made before `name` is moved into a loader.
    const std::string owner = std::string(type) + " " + name;
    if (type == "Mesh") return MeshFromJson(std::move(name), j, error);
    if (type == "ParticleSettings") return ParticleSettings::FromJson(std::move(name), j, error);
    if (type == "AnimationClip") {
        AnimationClip::SpriteResolver sprites;
        // The resolver captures locals of this call by reference, so it is valid only until Build
        // returns. Without a source it stays an empty function.
        if (source) sprites = [&](const json& ref) { return Resolve<Sprite>(*source, owner, ref); };
        return AnimationClip::FromJson(std::move(name), j, sprites, error);
    }
    if (type == "AnimatorController") {
        AnimatorController::ClipResolver clips;
        if (source)
            clips = [&](const json& ref) { return Resolve<AnimationClip>(*source, owner, ref); };
        return AnimatorController::FromJson(std::move(name), j, clips, error);
    }
    error = "not a JSON asset kind: " + std::string(type);
    return nullptr;
}

}  // namespace

std::span<const JsonAssetFileKind> JsonAssetFileKinds() {
    return kKinds;
}

const JsonAssetFileKind* JsonAssetKindOf(std::string_view fileName) {
    const std::string lower = Lower(fileName);
    // The name must be longer than the ending, so a file called just ".mesh.json" has no kind.
    // "Rock.Mesh.JSON" is lowered to 14 characters and its last 10 are compared with ".mesh.json",
    // which gives Mesh.
    for (const auto& k : kKinds)
        if (lower.size() > k.suffix.size() &&
            lower.compare(lower.size() - k.suffix.size(), k.suffix.size(), k.suffix) == 0)
            return &k;
    return nullptr;
}

std::vector<AssetKind> JsonAssetKindList() {
    std::vector<AssetKind> out;
    for (const auto& k : kKinds) {
        AssetKind kind;
        kind.typeName = std::string(k.typeName);
        // The captured type name is a view of a string literal in kKinds, so the builder may
        // outlive this function.
        kind.build = [type = k.typeName](std::string name, std::vector<std::uint8_t> bytes,
                                         const json&, AssetSource& source,
                                         std::string& error) -> std::shared_ptr<Asset> {
            auto j = ParseJsonText(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name,
                error);
            if (!j) return nullptr;
            return Build(type, std::move(name), *j, &source, error);
        };
        if (k.typeName == "Mesh")
            kind.matches = MatchesType<Mesh>();
        else if (k.typeName == "AnimationClip")
            kind.matches = MatchesType<AnimationClip>();
        else if (k.typeName == "AnimatorController")
            kind.matches = MatchesType<AnimatorController>();
        else
            kind.matches = MatchesType<ParticleSettings>();
        out.push_back(std::move(kind));
    }
    return out;
}

std::string CheckJsonAsset(std::string_view typeName, const json& j) {
    std::string error;
    // A loader that returns null without a reason still has to give a non-empty answer, since ""
    // means the JSON would build.
    if (!Build(typeName, "check", j, nullptr, error) && error.empty()) error = "does not load";
    return error;
}

}  // namespace corvanta::platform::engine
