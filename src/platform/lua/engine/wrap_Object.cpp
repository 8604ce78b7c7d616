// Corvanta.Object: the base of scene objects, components and assets; destruction,
// instantiation and survival across scene loads.
#include <optional>

#include "platform/engine/Engine.h"
#include "platform/engine/scene/Object.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Object;
using engine::Quaternion;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;

// Publishes Object to Lua as a set of thin adapters that turn script arguments into engine calls.
// The destroy functions unwrap a MaybeDestroyed handle and hand its pointer on as it is, while
// Instantiate and KeepAcrossLoads take a SceneObject by reference. Instantiate is registered once
// per argument list, and each form forwards to the engine overload of the same shape.
// RegisterLua_ObjectTemplate looks this class up to add its own Instantiate forms and throws if it
// is not there, so this function has to run before that one.
void RegisterLua_Object(LuaModule& m) {
    m.Class<Object>("Object")
        .Property("name", &Object::Name, &Object::SetName)
        .Property("instanceId", &Object::InstanceId)
        // Destroying something already gone (or nil) is allowed and does nothing.
        .Static("Destroy",
                [](MaybeDestroyed<Object> o, std::optional<float> delay) {
                    // A delay left out becomes 0; a given one goes through CheckFinite first.
                    Object::Destroy(o.object,
                                    delay ? CheckFinite(*delay, "Object.Destroy delay") : 0.0f);
                })
        .Static("DestroyImmediate",
                [](MaybeDestroyed<Object> o) { Object::DestroyImmediate(o.object); })
        .Static("Instantiate",
                [](const SceneObject& original) { return engine::Instantiate(original); })
        .Static("Instantiate",
                [](const SceneObject& original, Transform* parent) {
                    return engine::Instantiate(original, parent);
                })
        .Static("Instantiate",
                [](const SceneObject& original, Transform* parent, bool worldPositionStays) {
                    // Only this form passes worldPositionStays; the shorter one above leaves that
                    // choice to the engine's overload.
                    return engine::Instantiate(original, parent, worldPositionStays);
                })
        .Static(
            "Instantiate",
            [](const SceneObject& original, const Vector3& position, const Quaternion& rotation) {
                return engine::Instantiate(original, position, rotation);
            })
        .Static("Instantiate",
                [](const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                   Transform* parent) {
                    return engine::Instantiate(original, position, rotation, parent);
                })
        .Static("KeepAcrossLoads",
                [](SceneObject& object) { engine::Engine::Current().KeepAcrossLoads(&object); });
}

}  // namespace corvanta::platform::lua::engine_wrap
