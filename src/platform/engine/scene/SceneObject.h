// A scene object: a named node of the scene with a tag, a layer, an active flag, a transform and
// an ordered list of components. Scene objects are owned by the engine; hold them by Handle.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {

class Scene;
class Transform;

class SceneObject final : public Object {
  public:
    static constexpr const char* kTypeName = "SceneObject";
    const char* TypeName() const override { return kTypeName; }

    // A new active root object in the active scene.
    static SceneObject* Create(std::string name = "Object");
    // Finds an active object by name anywhere in the loaded scenes, or by path: "/a/b" starts at a
    // root named "a", "a/b" finds "b" below any object named "a".
    static SceneObject* Find(std::string_view nameOrPath);
    static SceneObject* FindWithTag(std::string_view tag);
    static std::vector<SceneObject*> FindAllWithTag(std::string_view tag);

    Transform* GetTransform() const { return transform_; }
    Scene* GetScene() const { return scene_; }

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // Adds a component; its creation hook runs at once when the object is active.
    template <class T>
    T* AddComponent() {
        auto component = std::make_shared<T>();
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // Adds a component of a registered type by name; null when the name is unknown.
    Component* AddComponent(std::string_view typeName);
    // Adds an already constructed component.
    Component* AddComponent(std::shared_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyRequested()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyRequested())
                out.push_back(t);
        return out;
    }
    // Depth-first over this object and its descendants; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const SceneObject& o) {
            if (!found) found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSubtree(includeInactive, [&](const SceneObject& o) {
            for (T* t : o.GetComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    template <class T>
    T* GetComponentInParent() const;
    Component* GetComponent(std::string_view typeName) const;

    const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

    // Calls OnMessage(method, argument) on every component; answers whether any received it.
    bool SendMessage(std::string_view method, const std::any& argument = {});

    // Visits this object and its descendants depth-first until the visitor answers false.
    template <class F>
    bool VisitSubtree(bool includeInactive, F&& visitor) const;

    // Internal: use Create or Engine.
    SceneObject();
    ~SceneObject() override;

  protected:
    void DestroyNow() override;

  private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend class SceneLoader;
    friend class Scene;
    friend class HookLists;
    void Attach(std::shared_ptr<Component> component);
    void RemoveComponent(Component* component);

    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool destroyingNow_ = false;
    Scene* scene_ = nullptr;
    std::int64_t rootSlot_ = -1;  // the slot in the scene's root list while a root
    std::size_t objectSlot_ = static_cast<std::size_t>(-1);  // the slot in the engine's table
    Transform* transform_ = nullptr;                         // components_[0]
    std::vector<std::shared_ptr<Component>> components_;
};

}  // namespace corvanta::platform::engine

#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine {

template <class F>
bool SceneObject::VisitSubtree(bool includeInactive, F&& visitor) const {
    if (!includeInactive && !ActiveInHierarchy()) return true;
    if (!visitor(*this)) return false;
    for (int i = 0; i < transform_->ChildCount(); ++i) {
        if (!transform_->GetChild(i)->Owner()->VisitSubtree(includeInactive, visitor)) return false;
    }
    return true;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->Parent()) {
        if (T* c = t->Owner()->template GetComponent<T>()) return c;
    }
    return nullptr;
}

}  // namespace corvanta::platform::engine
