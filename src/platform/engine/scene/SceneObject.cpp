/*
 * Looks up scene objects in the loaded scenes and applies changes to one object's active flag and
 * component list. Single lookups go scene by scene and root by root, so the first match in that
 * order wins when names or tags repeat. A change is written to the object first and then reported
 * to the engine, which sees the new state. Without a current engine lookups come back empty, while
 * activation and attachment still take effect unreported.
 */
#include "platform/engine/scene/SceneObject.h"

#include "platform/engine/Engine.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine {
namespace {

// Depth-first search of the loaded scenes for an active object.
template <class Pred>
SceneObject* FindFirst(Pred&& pred) {
    Engine* engine = Engine::TryCurrent();
    if (!engine) return nullptr;
    SceneObject* found = nullptr;
    for (Scene* scene : engine->LoadedScenes()) {
        for (SceneObject* root : scene->RootObjects()) {
            // An inactive root makes VisitSubtree answer true at once, so the search simply moves
            // on to the next root.
            root->VisitSubtree(false, [&](const SceneObject& o) {
                if (!o.IsDestroyRequested() && pred(o)) found = const_cast<SceneObject*>(&o);
                return found == nullptr;
            });
            if (found) return found;
        }
    }
    return nullptr;
}

}  // namespace

SceneObject::SceneObject() = default;
SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name) {
    // Needs a current engine: there is no fallback here, unlike in the lookups.
    Engine& engine = Engine::Current();
    return engine.CreateObject(std::move(name), &engine.ActiveScene());
}

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    if (nameOrPath.front() == '/') {
        std::string_view rest = nameOrPath.substr(1);
        std::string_view rootName = rest.substr(0, rest.find('/'));
        // For "/a/b/c" the root name is "a" and the rest "b/c"; for "/a" the rest is empty and the
        // root itself is the target.
        std::string_view below =
            rest.size() > rootName.size() ? rest.substr(rootName.size() + 1) : std::string_view{};
        Engine* engine = Engine::TryCurrent();
        if (!engine) return nullptr;
        for (Scene* scene : engine->LoadedScenes()) {
            for (SceneObject* root : scene->RootObjects()) {
                if (root->Name() != rootName || root->IsDestroyRequested()) continue;
                SceneObject* target = root;
                if (!below.empty()) {
                    Transform* t = root->GetTransform()->Find(below);
                    target = t ? t->Owner() : nullptr;
                }
                // A missing or inactive target does not end the search, since a later root may
                // bear the same name.
                if (target && target->ActiveInHierarchy()) return target;
            }
        }
        return nullptr;
    }
    auto slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        return FindFirst([&](const SceneObject& o) { return o.Name() == nameOrPath; });
    }
    std::string_view first = nameOrPath.substr(0, slash);
    std::string_view below = nameOrPath.substr(slash + 1);
    SceneObject* result = nullptr;
    // The object FindFirst returns is the one named `first`, not the target, so the lambda keeps
    // the target in `result`. Answering false when the path fails below one "a" lets the search
    // try the next "a".
    FindFirst([&](const SceneObject& o) {
        if (o.Name() != first) return false;
        Transform* t = o.GetTransform()->Find(below);
        if (t && t->Owner()->ActiveInHierarchy()) result = t->Owner();
        return result != nullptr;
    });
    return result;
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
    return FindFirst([&](const SceneObject& o) { return o.Tag() == tag; });
}

std::vector<SceneObject*> SceneObject::FindAllWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    Engine* engine = Engine::TryCurrent();
    if (!engine) return out;
    for (Scene* scene : engine->LoadedScenes()) {
        for (SceneObject* root : scene->RootObjects()) {
            root->VisitSubtree(false, [&](const SceneObject& o) {
                if (!o.IsDestroyRequested() && o.Tag() == tag)
                    out.push_back(const_cast<SceneObject*>(&o));
                // Answering true keeps the walk going, so matches below a matching object are
                // collected too.
                return true;
            });
        }
    }
    return out;
}

bool SceneObject::ActiveInHierarchy() const {
    if (IsDestroyed()) return false;
    // One inactive ancestor is enough to make the object inactive, whatever its own flag says.
    for (const Transform* t = transform_; t; t = t->Parent()) {
        if (!t->Owner()->activeSelf_) return false;
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active || IsDestroyed()) return;
    activeSelf_ = active;
    if (Engine* engine = Engine::TryCurrent()) engine->ActivationChanged(*this);
}

Component* SceneObject::AddComponent(std::string_view typeName) {
    auto component = ComponentRegistry::Create(typeName);
    if (!component) return nullptr;
    // Taken before the move, which leaves the shared pointer empty.
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

Component* SceneObject::AddComponent(std::shared_ptr<Component> component) {
    if (!component) return nullptr;
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

Component* SceneObject::GetComponent(std::string_view typeName) const {
    for (const auto& c : components_) {
        if (c->IsDestroyRequested()) continue;
        if (ComponentRegistry::IsA(*c, typeName)) return c.get();
    }
    return nullptr;
}

bool SceneObject::SendMessage(std::string_view method, const std::any& argument) {
    if (!ActiveInHierarchy()) return false;
    // The copy keeps the components alive and the loop valid if a handler adds or removes
    // components; ones added meanwhile miss this message.
    auto snapshot = components_;
    bool received = false;
    for (auto& c : snapshot) {
        if (c->IsDestroyed()) continue;
        // OnMessage stands left of the ||, so a component is still called after an earlier one has
        // received the message.
        received = c->OnMessage(method, argument) || received;
    }
    return received;
}

void SceneObject::Attach(std::shared_ptr<Component> component) {
    // Both checks come before any change, so a throw leaves the object and its list as they were.
    if (IsDestroyed()) ThrowDestroyed(kTypeName);
    if (dynamic_cast<Transform*>(component.get()))
        throw std::logic_error("an object has exactly one Transform; it cannot be added");
    component->owner_ = this;
    components_.push_back(component);
    if (Engine* engine = Engine::TryCurrent()) engine->ComponentAttached(*component);
}

void SceneObject::RemoveComponent(Component* component) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() == component) {
            // Erasing invalidates the iterator, hence the immediate return. An unlisted component
            // changes nothing.
            components_.erase(it);
            return;
        }
    }
}

void SceneObject::DestroyNow() {
    if (Engine* engine = Engine::TryCurrent()) {
        engine->DestroySceneObject(*this);
    } else {
        MarkDestroyed();
    }
}

Component* ComponentOnObject(Object* object, bool (*matches)(const Component&)) {
    // A null object or one of another type yields null here.
    auto* o = dynamic_cast<SceneObject*>(object);
    if (!o) return nullptr;
    for (const auto& c : o->Components())
        if (!c->IsDestroyRequested() && matches(*c)) return c.get();
    return nullptr;
}

const Object* TransformOwnerOf(const Transform* transform) {
    return transform ? transform->Owner() : nullptr;
}

}  // namespace corvanta::platform::engine
