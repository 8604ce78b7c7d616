// Corvanta.ObjectTemplate: an object hierarchy loaded from a bundle, instantiated from scripts
// with template:Instantiate(...) or Corvanta.Object.Instantiate(template, ...).
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::ObjectTemplate;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// The same overloads on the template itself and on Object.Instantiate.
template <class Builder, class Add>
void AddInstantiate(Builder& b, Add add) {
    add(b, [](const ObjectTemplate& t) { return t.Instantiate(); });
    add(b, [](const ObjectTemplate& t, Transform* parent) { return t.Instantiate(parent); });
    add(b, [](const ObjectTemplate& t, const Vector3& position, const Quaternion& rotation) {
        return t.Instantiate(position, rotation);
    });
    add(b, [](const ObjectTemplate& t, const Vector3& position, const Quaternion& rotation,
              Transform* parent) { return t.Instantiate(position, rotation, parent); });
}

}  // namespace

void RegisterLua_ObjectTemplate(LuaModule& m) {
    auto templates = m.Class<ObjectTemplate, engine::Asset>("ObjectTemplate");
    AddInstantiate(templates, [](auto& b, auto f) { b.Method("Instantiate", f); });
    // Object.Instantiate takes templates as well as scene objects.
    ClassInfo* object = LuaRuntime::From(m.State())->Find<engine::Object>();
    if (!object) ThrowUnpublished(typeid(engine::Object));
    ClassBuilder<engine::Object> objects(m.State(), *object);
    AddInstantiate(objects, [](auto& b, auto f) { b.Static("Instantiate", f); });
}

}  // namespace corvanta::platform::lua::engine_wrap
