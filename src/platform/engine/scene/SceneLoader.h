// Builds scene objects from JSON descriptions (scene files and object templates) and writes
// hierarchies back out; Instantiate is a write followed by a build, so references inside the
// copied hierarchy point at the copies. The format is described in docs/scenes.md.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {

// Resolves an asset reference of a description ({"asset": ...}); null when unknown.
using AssetResolver = std::function<Object*(const nlohmann::json& ref)>;
// Writes a reference to an asset (the inverse of AssetResolver); null when it is not an asset.
using AssetWriter = std::function<nlohmann::json(const Object* object)>;

class SceneLoader {
  public:
    // Replaces the active scene with the scene file's objects. False (and the error text) when
    // the file is missing or malformed; unknown component types are logged and skipped.
    static bool LoadSceneFile(const std::string& path, std::string* error = nullptr,
                              const AssetResolver& assets = {});
    static bool LoadScene(const nlohmann::json& scene, const std::string& name,
                          std::string* error = nullptr, const AssetResolver& assets = {});

    // Builds one object description (with its children) below `parent` (a root of the active
    // scene when null). Creation hooks run once the whole hierarchy is built.
    static SceneObject* Build(const nlohmann::json& object, Transform* parent = nullptr,
                              std::string* error = nullptr, const AssetResolver& assets = {});

    // The description of an object and its children. References to objects outside it are
    // written as null, assets through `assets` when given.
    static nlohmann::json Save(const SceneObject& root, const AssetWriter& assets = {});

    // A copy of the object and its children; references inside point at the copies, references
    // outside keep their targets.
    static SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr,
                                    bool worldPositionStays = false);

    // The registered asset writer/resolver used by Instantiate for asset references.
    static void SetAssetHooks(AssetWriter writer, AssetResolver resolver);

    // Checks a scene (`isScene`) or an object description without building it, as the packer
    // does before it ships one: what would fail when loaded (no "objects" array, an object that
    // is no JSON object, an unknown component type, a field value its type refuses) goes into
    // `errors`, what would be ignored (unknown keys and fields) into `warnings`, each message
    // starting with `source`. True when there are no errors. Needs the component types
    // registered.
    static bool Check(const nlohmann::json& description, bool isScene, const std::string& source,
                      std::vector<std::string>& errors, std::vector<std::string>& warnings);

  private:
    static bool LoadSceneFrom(const nlohmann::json& scene, const std::string& name,
                              const std::string& source, std::string* error,
                              const AssetResolver& assets);
};

inline SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr,
                                bool worldPositionStays = false) {
    return SceneLoader::Instantiate(original, parent, worldPositionStays);
}

SceneObject* Instantiate(const SceneObject& original, const Vector3& position,
                         const Quaternion& rotation, Transform* parent = nullptr);

}  // namespace corvanta::platform::engine
