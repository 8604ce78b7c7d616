// The base of everything the engine owns and hands out: scene objects, components and assets.
// Owners hold objects by shared_ptr; everyone else holds a Handle, which reports destruction.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace corvanta::platform::engine {

class Object : public std::enable_shared_from_this<Object> {
  public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int InstanceId() const { return instanceId_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // True once the object has really gone (not merely scheduled for destruction).
    bool IsDestroyed() const { return destroyed_; }
    // True from the Destroy request until the object has gone.
    bool IsDestroyRequested() const { return destroyRequested_; }
    // The type name used in messages ("attempt to use a destroyed SceneObject").
    virtual const char* TypeName() const { return "Object"; }

    // Destroys an object at the end of the current frame (or after `delay` scaled seconds).
    // Outside a frame, a request without delay is carried out at once.
    static void Destroy(Object* object, float delay = 0.0f);
    // Destroys at once, even in the middle of a frame. Meant for the few places that need it.
    static void DestroyImmediate(Object* object);

  protected:
    // Carries out the destruction: hooks, detaching, releasing. Called by the engine once.
    virtual void DestroyNow() { MarkDestroyed(); }
    void MarkDestroyed() { destroyed_ = true; }

  private:
    friend class Engine;
    int instanceId_;
    bool destroyed_ = false;
    bool destroyRequested_ = false;
    std::string name_;
};

[[noreturn]] void ThrowDestroyed(const char* typeName);

// A checked, non-owning reference to an engine object. Get() answers null once the object is
// destroyed; operator-> throws instead of dangling.
template <class T>
class Handle {
  public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) {
        if (object) ptr_ = std::shared_ptr<T>(object->shared_from_this(), object);
    }
    Handle(const std::shared_ptr<T>& object) : ptr_(object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : ptr_(other.Weak()) {}

    T* Get() const {
        auto locked = ptr_.lock();
        if (!locked || locked->IsDestroyed()) return nullptr;
        return locked.get();
    }
    std::shared_ptr<T> Lock() const {
        auto locked = ptr_.lock();
        if (!locked || locked->IsDestroyed()) return nullptr;
        return locked;
    }
    bool Alive() const { return Get() != nullptr; }
    explicit operator bool() const { return Alive(); }
    T* operator->() const {
        T* p = Get();
        if (!p) ThrowDestroyed(TypeNameOrDefault());
        return p;
    }
    T& operator*() const { return *operator->(); }
    void Reset() { ptr_.reset(); }
    const std::weak_ptr<T>& Weak() const { return ptr_; }

    // Identity comparison; two handles of the same (even destroyed) object are equal.
    template <class U>
    bool operator==(const Handle<U>& other) const {
        return !ptr_.owner_before(other.Weak()) && !other.Weak().owner_before(ptr_);
    }
    bool operator==(std::nullptr_t) const { return !Alive(); }

  private:
    static const char* TypeNameOrDefault() {
        if constexpr (requires { T::kTypeName; }) return T::kTypeName;
        return "Object";
    }
    std::weak_ptr<T> ptr_;
};

// A handle of a base type cast to a derived type; empty when the object is not a T.
template <class T, class U>
Handle<T> HandleCast(const Handle<U>& handle) {
    auto locked = handle.Weak().lock();
    if (!locked) return {};
    auto cast = std::dynamic_pointer_cast<T>(locked);
    return cast ? Handle<T>(cast) : Handle<T>();
}

// Whether a raw pointer names a live object (null and destroyed both answer false).
inline bool IsAlive(const Object* object) {
    return object && !object->IsDestroyed();
}

}  // namespace corvanta::platform::engine
