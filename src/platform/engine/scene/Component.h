// Components are the units of behaviour attached to scene objects. The engine calls their hooks
// in a fixed order: created, enabled, started (once, before the first per-frame call), per-frame,
// late per-frame, physics step, disabled, destroyed.
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {

class Component;
class SceneObject;
class Transform;
class ComponentType;
class Collider2D;
struct Collision2D;
struct Contact3D;
class RenderTexture;

// Which of the repeating hooks a component class overrides; the frame calls only those.
enum FrameHook : unsigned {
    kUpdateHook = 1u << 0,
    kLateUpdateHook = 1u << 1,
    kFixedUpdateHook = 1u << 2,
    kAllFrameHooks = kUpdateHook | kLateUpdateHook | kFixedUpdateHook,
};

// The hooks declared by class T or one of its bases below Component. `self` must be exactly a T:
// a subclass that does not declare itself with CORVANTA_COMPONENT could override anything.
template <class T, class UpdateFn, class LateFn, class FixedFn>
unsigned FrameHooksOf(const Component& self);

// Declares the type name, the registry entry and the frame hooks of a component class.
#define CORVANTA_COMPONENT(Type, Base)                                                            \
  public:                                                                                         \
    static constexpr const char* kTypeName = #Type;                                               \
    using BaseType = Base;                                                                        \
    const char* TypeName() const override {                                                       \
        return kTypeName;                                                                         \
    }                                                                                             \
    unsigned FrameHooks() const override {                                                        \
        return ::corvanta::platform::engine::FrameHooksOf<Type, decltype(&Type::OnUpdate),        \
                                                          decltype(&Type::OnLateUpdate),          \
                                                          decltype(&Type::OnFixedUpdate)>(*this); \
    }                                                                                             \
                                                                                                  \
  private:

class Component : public Object {
  public:
    static constexpr const char* kTypeName = "Component";
    using BaseType = Component;
    const char* TypeName() const override { return kTypeName; }

    SceneObject* Owner() const { return owner_; }
    Transform* GetTransform() const;
    const std::string& Tag() const;
    bool CompareTag(std::string_view tag) const;

    // Plain components are always enabled; behaviours can be switched off.
    virtual bool IsEnabled() const { return true; }
    // Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;
    bool HasStarted() const { return started_; }
    // The repeating hooks this class overrides (FrameHook bits). Classes declared with
    // CORVANTA_COMPONENT answer exactly; others are taken to override all of them.
    virtual unsigned FrameHooks() const { return kAllFrameHooks; }

    // --- hooks (all optional) ---
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnDestroy() {}

    // 2-D contacts and trigger overlaps, delivered after the physics step to the components of
    // both objects (and of the objects of their bodies): enter in the first step of a contact,
    // stay in each later one, exit in the first step without it.
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionStay2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerStay2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}
    virtual void OnContactEnter(const Contact3D&) {}
    virtual void OnContactStay(const Contact3D&) {}

    virtual void OnPreCull() {}
    virtual void OnPostRender() {}
    // Returns true when it wrote `destination`; otherwise the source is copied unchanged.
    virtual bool OnRenderImage(RenderTexture& /*source*/, RenderTexture& /*destination*/) {
        return false;
    }

    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // Receives a message sent by name to the object (SceneObject::SendMessage). Returns whether
    // this component has a receiver of that name.
    virtual bool OnMessage(std::string_view /*method*/, const std::any& /*argument*/) {
        return false;
    }

  protected:
    void DestroyNow() override;

  private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* owner_ = nullptr;  // the owner outlives its components
    bool created_ = false;
    bool started_ = false;
    bool enabledDelivered_ = false;  // OnEnable delivered and not yet matched by OnDisable
    // The frame's bookkeeping (HookLists): hooks_ is read once the component is created.
    unsigned hooks_ = 0;
    int memberSlot_ = -1;
    int orderedSlot_ = -1;
    friend class HookLists;
};

// A component that can be enabled and disabled.
class Behaviour : public Component {
  public:
    static constexpr const char* kTypeName = "Behaviour";
    using BaseType = Component;
    const char* TypeName() const override { return kTypeName; }

    bool IsEnabled() const override { return enabled_; }
    void SetEnabled(bool enabled);

  private:
    bool enabled_ = true;
};

template <class T, class UpdateFn, class LateFn, class FixedFn>
unsigned FrameHooksOf(const Component& self) {
    if (typeid(self) != typeid(T)) return kAllFrameHooks;
    using Plain = void (Component::*)();
    unsigned hooks = 0;
    if constexpr (!std::is_same_v<UpdateFn, Plain>) hooks |= kUpdateHook;
    if constexpr (!std::is_same_v<LateFn, Plain>) hooks |= kLateUpdateHook;
    if constexpr (!std::is_same_v<FixedFn, Plain>) hooks |= kFixedUpdateHook;
    return hooks;
}

}  // namespace corvanta::platform::engine
