// Corvanta.SceneObject: creation, lookup by name, path and tag, activation, and components by
// type name.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Component;
using engine::ComponentRegistry;
using engine::Object;
using engine::SceneObject;
using engine::Transform;

namespace {

// Binds scene objects to Lua: a script creates one or looks one up, then reaches its components
// through a type name given as a string. Components go back wrapped in ComponentRef, built from
// raw pointers. The lists for one object and for a whole subtree share one filter, which drops
// components whose destruction has been requested. Single lookups use the object's own
// GetComponent instead, going down the subtree or up the parent chain until one matches.
std::vector<ComponentRef> ComponentsOf(const SceneObject& o, std::string_view type) {
    std::vector<ComponentRef> out;
    for (const auto& c : o.Components())
        if (!c->IsDestroyRequested() && ComponentRegistry::IsA(*c, type)) out.push_back({c.get()});
    return out;
}

}  // namespace

void RegisterLua_SceneObject(LuaModule& m) {
    m.Class<SceneObject, Object>("SceneObject")
        .Static("Create",
                [](std::optional<std::string> name) {
                    // An omitted name becomes "Object". The lambda owns its copy of the string, so
                    // moving out of it touches nothing else.
                    return SceneObject::Create(name ? std::move(*name) : std::string("Object"));
                })
        .Static("Find", [](std::string_view nameOrPath) { return SceneObject::Find(nameOrPath); })
        .Static("FindWithTag", [](std::string_view tag) { return SceneObject::FindWithTag(tag); })
        .Static("FindAllWithTag",
                [](std::string_view tag) { return SceneObject::FindAllWithTag(tag); })
        .Property("transform", &SceneObject::GetTransform)
        .Property("tag", &SceneObject::Tag, &SceneObject::SetTag)
        .Property("layer", &SceneObject::Layer, &SceneObject::SetLayer)
        .Property("activeSelf", &SceneObject::ActiveSelf)
        .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy)
        .Method("SetActive", &SceneObject::SetActive)
        .Method("CompareTag", &SceneObject::CompareTag)
        .Method("GetComponent",
                [](const SceneObject& o, std::string_view type) {
                    return ComponentRef{o.GetComponent(type)};
                })
        .Method("GetComponents", &ComponentsOf)
        .Method(
            "GetComponentInChildren",
            [](const SceneObject& o, std::string_view type, std::optional<bool> includeInactive) {
                Component* found = nullptr;
                o.VisitSubtree(includeInactive.value_or(false), [&](const SceneObject& s) {
                    // found is overwritten at each visited object, so the walk has to stop at the
                    // first match; going on would let a later object without the component reset
                    // it to null.
                    found = s.GetComponent(type);
                    return found == nullptr;
                });
                return ComponentRef{found};
            })
        .Method(
            "GetComponentsInChildren",
            [](const SceneObject& o, std::string_view type, std::optional<bool> includeInactive) {
                std::vector<ComponentRef> out;
                o.VisitSubtree(includeInactive.value_or(false), [&](const SceneObject& s) {
                    for (const ComponentRef& c : ComponentsOf(s, type)) out.push_back(c);
                    // Unlike the single lookup, the walk must not stop at a match, so the visitor
                    // returns true each time. No match gives an empty list.
                    return true;
                });
                return out;
            })
        .Method("GetComponentInParent",
                [](const SceneObject& o, std::string_view type) {
                    // Starts at the object's own transform, so a component on the object itself
                    // wins over one on a parent.
                    for (const Transform* t = o.GetTransform(); t; t = t->Parent())
                        if (Component* c = t->Owner()->GetComponent(type)) return ComponentRef{c};
                    return ComponentRef{};
                })
        // nil (with a warning) for a type name no component registered.
        .Method("AddComponent", [](SceneObject& o, std::string_view type) {
            // Tested before AddComponent runs, so the object is unchanged when this throws. An
            // unknown type name only logs a warning and returns an empty reference.
            if (type == Transform::kTypeName)
                throw std::runtime_error("a SceneObject has exactly one Transform");
            Component* c = o.AddComponent(type);
            if (!c)
                engine::Log::Warning("AddComponent: unknown component type '" + std::string(type) +
                                     "'");
            return ComponentRef{c};
        });
}

}  // namespace corvanta::platform::lua::engine_wrap
