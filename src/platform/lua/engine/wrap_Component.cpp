// Corvanta.Component: what every component offers scripts; its object, transform and tag, and
// its object's other components.
#include <string>
#include <string_view>

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Component;

void RegisterLua_Component(LuaModule& m) {
    m.Class<Component, engine::Object>("Component")
        // A component's name is its object's name.
        .Property(
            "name", [](const Component& c) { return c.Owner() ? c.Owner()->Name() : c.Name(); },
            [](Component& c, std::string name) {
                if (c.Owner()) c.Owner()->SetName(std::move(name));
            })
        .Property("sceneObject", &Component::Owner)
        .Property("transform", &Component::GetTransform)
        .Property("tag", &Component::Tag)
        .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
        .Method("CompareTag", &Component::CompareTag)
        .Method("GetComponent", [](const Component& c, std::string_view type) {
            return ComponentRef{c.Owner() ? c.Owner()->GetComponent(type) : nullptr};
        });
}

}  // namespace corvanta::platform::lua::engine_wrap
