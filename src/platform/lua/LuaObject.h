// How C++ objects of published classes live in Lua. Three ways of holding, chosen by type:
// - engine-style objects (IsDestroyed() and shared_from_this()) are held weakly: Lua never keeps
//   them alive, and a call on a destroyed one raises "attempt to use a destroyed <Type>";
// - objects handed over by shared_ptr are shared: the userdata keeps them alive;
// - objects handed over by raw pointer are borrowed (host singletons, static lifetime).
// Either way one object has one userdata while that userdata lives.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/lua/LuaException.h"
#include "platform/lua/LuaRuntime.h"

namespace corvanta::platform::lua {

template <class T>
concept CheckedObject = requires(T* t) {
    { t->IsDestroyed() } -> std::convertible_to<bool>;
    t->shared_from_this();
};

template <class T>
class RawHolder final : public ObjectHolder {
  public:
    explicit RawHolder(T* p) : p_(p) { fixed_ = p; }
    void* Get() const override { return p_; }

  private:
    T* p_;
};

template <class T>
class SharedHolder final : public ObjectHolder {
  public:
    explicit SharedHolder(std::shared_ptr<T> p) : p_(std::move(p)) { fixed_ = p_.get(); }
    void* Get() const override { return p_.get(); }
    std::shared_ptr<void> Share() const override { return p_; }

  private:
    std::shared_ptr<T> p_;
};

template <class T>
class WeakHolder final : public ObjectHolder {
  public:
    WeakHolder(T* object, std::weak_ptr<T> p) : object_(object), p_(std::move(p)) {}
    // While an owner remains the object is there to ask; objects live and die on the thread
    // that runs Lua, so this needs no lock (and the answer is a plain pointer either way).
    void* Get() const override {
        return !p_.expired() && !object_->IsDestroyed() ? object_ : nullptr;
    }
    std::shared_ptr<void> Share() const override {
        auto s = p_.lock();
        if (s && s->IsDestroyed()) s.reset();
        return s;
    }
    bool SameObject() const override { return !p_.expired(); }
    bool Checked() const override { return true; }

  private:
    T* object_;
    std::weak_ptr<T> p_;
};

[[noreturn]] void ThrowArgError(lua_State* L, int index, const std::string& expected);
[[noreturn]] void ThrowDestroyedObject(const ClassInfo& cls);
[[noreturn]] void ThrowUnpublished(const std::type_info& type);

template <class T>
const ClassInfo& ClassOf(LuaRuntime* runtime) {
    const ClassInfo* c = runtime ? runtime->Find<T>() : nullptr;
    if (!c) ThrowUnpublished(typeid(T));
    return *c;
}

template <class T>
std::string ClassNameOf(lua_State* L) {
    LuaRuntime* runtime = LuaRuntime::From(L);
    const ClassInfo* c = runtime ? runtime->Find<T>() : nullptr;
    return c ? c->name : typeid(T).name();
}

namespace detail {

template <class T>
const void* IdentityOf(T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        return dynamic_cast<const void*>(p);
    } else {
        return p;
    }
}

template <class T>
const ClassInfo* DynamicClass(LuaRuntime* runtime, T* p, const ClassInfo* stored) {
    if constexpr (std::is_polymorphic_v<T>) {
        if (const ClassInfo* c = runtime->FindByType(typeid(*p)); c && c->IsA(stored)) return c;
    }
    return stored;
}

template <class Holder, class T, class Make>
void PushWith(lua_State* L, T* p, Make&& make) {
    LuaRuntime* runtime = LuaRuntime::From(L);
    const ClassInfo* stored = &ClassOf<T>(runtime);
    const ClassInfo* cls = DynamicClass(runtime, p, stored);
    const void* identity = IdentityOf(p);
    if (runtime->PushCached(L, identity, cls)) return;
    void* memory = runtime->NewObject(L, sizeof(Holder), cls);
    static_assert(alignof(Holder) <= 8, "userdata blocks are 8-byte aligned");
    Holder* holder = make(memory);
    runtime->FinishObject(L, holder, stored, cls, identity);
}

}  // namespace detail

// Pushes a weakly held engine-style object.
template <class T>
void PushWeakObject(lua_State* L, T* p, std::weak_ptr<T> weak) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    detail::PushWith<WeakHolder<T>>(
        L, p, [&](void* m) { return new (m) WeakHolder<T>(p, std::move(weak)); });
}

template <class T>
void PushObject(lua_State* L, T* p) {
    using U = std::remove_cv_t<T>;
    U* q = const_cast<U*>(p);
    if (!q) {
        lua_pushnil(L);
        return;
    }
    if constexpr (CheckedObject<U>) {
        std::shared_ptr<U> owner;
        try {
            owner = std::shared_ptr<U>(q->shared_from_this(), q);
        } catch (const std::bad_weak_ptr&) {
            throw std::logic_error("an object without an owner cannot be handed to Lua");
        }
        PushWeakObject<U>(L, q, owner);
    } else {
        detail::PushWith<RawHolder<U>>(L, q, [&](void* m) { return new (m) RawHolder<U>(q); });
    }
}

template <class T>
void PushSharedObject(lua_State* L, std::shared_ptr<T> p) {
    using U = std::remove_cv_t<T>;
    std::shared_ptr<U> q = std::const_pointer_cast<U>(std::move(p));
    if (!q) {
        lua_pushnil(L);
        return;
    }
    if constexpr (CheckedObject<U>) {
        PushWeakObject<U>(L, q.get(), q);
    } else {
        U* raw = q.get();
        detail::PushWith<SharedHolder<U>>(
            L, raw, [&](void* m) { return new (m) SharedHolder<U>(std::move(q)); });
    }
}

// The object at `index` as a T, or null when it is not a live T (`destroyed` is set when it is
// a T that has been destroyed).
template <class T>
T* ToObject(lua_State* L, int index, bool* destroyed = nullptr) {
    ObjectHolder* h = nullptr;
    if (!LuaRuntime::FindObject(L, index, &h) || !h) return nullptr;
    const ClassInfo* target = h->cls->runtime->Find<T>();
    if (!target || !h->cls->IsA(target)) return nullptr;
    void* raw = h->Object();
    if (!raw) {
        if (destroyed) *destroyed = true;
        return nullptr;
    }
    return static_cast<T*>(CastPointer(raw, h->stored, target));
}

// As ToObject, but a wrong value is a bad-argument error and a destroyed object raises
// "attempt to use a destroyed <Type>".
template <class T>
T* CheckObject(lua_State* L, int index) {
    ObjectHolder* h = nullptr;
    if (LuaRuntime::FindObject(L, index, &h) && h) {
        const ClassInfo* target = h->cls->runtime->Find<T>();
        if (target && h->cls->IsA(target)) {
            void* raw = h->Object();
            if (!raw) ThrowDestroyedObject(*h->cls);
            return static_cast<T*>(CastPointer(raw, h->stored, target));
        }
    }
    ThrowArgError(L, index, ClassNameOf<T>(L));
}

template <class T>
bool IsObjectOf(lua_State* L, int index) {
    ObjectHolder* h = nullptr;
    if (!LuaRuntime::FindObject(L, index, &h) || !h) return false;
    const ClassInfo* target = h->cls->runtime->Find<T>();
    return target && h->cls->IsA(target);
}

// An owning pointer to the object at `index` (non-owning for borrowed objects).
template <class T>
std::shared_ptr<T> CheckSharedObject(lua_State* L, int index) {
    T* p = CheckObject<T>(L, index);
    ObjectHolder* h = nullptr;
    LuaRuntime::FindObject(L, index, &h);
    return std::shared_ptr<T>(h->Share(), p);
}

}  // namespace corvanta::platform::lua
