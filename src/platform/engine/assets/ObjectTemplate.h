// An object template: the description of one object hierarchy (the scene-file JSON of one
// object, see docs/scenes.md) that can be instantiated any number of times. Its references to
// other assets are resolved when the template is loaded and held by it, so every instance sees
// the same assets for as long as the template lives.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {

class ObjectTemplate final : public Asset {
  public:
    // Templates are requested and matched as game objects.
    static constexpr const char* kTypeName = "GameObject";
    const char* TypeName() const override { return kTypeName; }

    // Resolves every {"asset": ...} reference in the description through `source`; a
    // reference that cannot be resolved is logged and left empty. Null and `error` when the
    // description is not an object description.
    static std::shared_ptr<ObjectTemplate> FromJson(std::string name, nlohmann::json description,
                                                    AssetSource& source, std::string& error);

    const nlohmann::json& Description() const { return description_; }
    // The hierarchy built anew below `parent` (a root of the active scene when null), named
    // after the template's root with "(Clone)" appended. Creation hooks run once it is built.
    SceneObject* Instantiate(Transform* parent = nullptr) const;
    SceneObject* Instantiate(const Vector3& position, const Quaternion& rotation,
                             Transform* parent = nullptr) const;
    // The assets the template refers to, by the reference's text.
    std::size_t ReferenceCount() const { return references_.size(); }

  private:
    nlohmann::json description_;
    std::map<std::string, std::shared_ptr<Asset>> references_;  // key: the reference's dump()
};

inline SceneObject* Instantiate(const ObjectTemplate& original, Transform* parent = nullptr) {
    return original.Instantiate(parent);
}

}  // namespace corvanta::platform::engine
