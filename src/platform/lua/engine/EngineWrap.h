// Shared pieces of the engine publication: the per-class publishing functions that
// RegisterEngineLua calls in order, and the argument/result conversions the wrappers use.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/scene/Component.h"
#include "platform/lua/LuaModule.h"

namespace corvanta::platform::lua {

// An engine object argument that may already be destroyed: it arrives as null then instead of
// raising, for calls such as Destroy where "already gone" is not a mistake. Anything that is
// not an object of the class still raises a bad-argument error.
template <class T>
struct MaybeDestroyed {
    T* object = nullptr;
};

template <class T>
struct LuaStack<MaybeDestroyed<T>> {
    static MaybeDestroyed<T> Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        bool destroyed = false;
        T* p = ToObject<T>(L, i, &destroyed);
        if (!p && !destroyed) ThrowArgError(L, i, ClassNameOf<T>(L));
        return {p};
    }
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || IsObjectOf<T>(L, i); }
    static std::string Name(lua_State* L) { return ClassNameOf<T>(L); }
};

// A component result. The runtime hands an object out as its own class when that class is
// published; a component of an unpublished class comes out as Behaviour when it is one, so
// scripts can still reach `enabled`.
struct ComponentRef {
    engine::Component* component = nullptr;
};

template <>
struct LuaStack<ComponentRef> {
    static void Push(lua_State* L, const ComponentRef& r);
};

// An engine object handed to Lua as a share of its ownership: assets a script made
// (Material.New, Texture2D.New) or received with nothing else keeping them (a material built for
// a failed load). Engine objects are otherwise held weakly, which would let such an object go the
// moment the call returns. The userdata keeps it alive while Lua references it and still reports
// its destruction ("attempt to use a destroyed <Type>") once it is destroyed. An object that
// already has a userdata keeps that one.
template <class T>
struct ScriptOwned {
    std::shared_ptr<T> object;
};

template <class T>
class OwningHolder final : public ObjectHolder {
  public:
    explicit OwningHolder(std::shared_ptr<T> p) : p_(std::move(p)) {}
    void* Get() const override { return p_->IsDestroyed() ? nullptr : p_.get(); }
    std::shared_ptr<void> Share() const override {
        return p_->IsDestroyed() ? nullptr : std::shared_ptr<void>(p_);
    }
    bool Checked() const override { return true; }

  private:
    std::shared_ptr<T> p_;
};

template <class T>
struct LuaStack<ScriptOwned<T>> {
    static void Push(lua_State* L, const ScriptOwned<T>& owned) {
        if (!owned.object) {
            lua_pushnil(L);
            return;
        }
        std::shared_ptr<T> keep = owned.object;
        detail::PushWith<OwningHolder<T>>(
            L, keep.get(), [&](void* m) { return new (m) OwningHolder<T>(std::move(keep)); });
    }
};

namespace engine_wrap {

// Each publishes one engine class (with its enums) into the module; bases come first.
void RegisterLua_Object(LuaModule& m);
void RegisterLua_SceneObject(LuaModule& m);
void RegisterLua_Component(LuaModule& m);
void RegisterLua_Behaviour(LuaModule& m);
void RegisterLua_Camera(LuaModule& m);
void RegisterLua_Transform(LuaModule& m);
void RegisterLua_Scene(LuaModule& m);
void RegisterLua_Time(LuaModule& m);
void RegisterLua_Input(LuaModule& m);
void RegisterLua_Screen(LuaModule& m);
void RegisterLua_Application(LuaModule& m);
void RegisterLua_Preferences(LuaModule& m);
void RegisterLua_Log(LuaModule& m);
void RegisterLua_Random(LuaModule& m);
void RegisterLua_Mathf(LuaModule& m);
void RegisterLua_Rect(LuaModule& m);
void RegisterLua_Bounds(LuaModule& m);
void RegisterLua_AsyncOperation(LuaModule& m);
void RegisterLua_Asset(LuaModule& m);
void RegisterLua_TextAsset(LuaModule& m);
void RegisterLua_AssetBundle(LuaModule& m);
void RegisterLua_WebRequest(LuaModule& m);
void RegisterLua_ObjectTemplate(LuaModule& m);
void RegisterLua_Texture(LuaModule& m);
void RegisterLua_Texture2D(LuaModule& m);
void RegisterLua_Sprite(LuaModule& m);
void RegisterLua_Shader(LuaModule& m);
void RegisterLua_Material(LuaModule& m);
void RegisterLua_RenderTexture(LuaModule& m);
void RegisterLua_Graphics(LuaModule& m);
void RegisterLua_Renderer(LuaModule& m);
void RegisterLua_Mesh(LuaModule& m);
void RegisterLua_AudioClip(LuaModule& m);
void RegisterLua_AudioSource(LuaModule& m);
void RegisterLua_AssetBundleManifest(LuaModule& m);
void RegisterLua_Physics2D(LuaModule& m);
void RegisterLua_ParticleSystem(LuaModule& m);
void RegisterLua_AnimationClip(LuaModule& m);
void RegisterLua_AnimatorController(LuaModule& m);
void RegisterLua_Animator(LuaModule& m);
// The UI layer's own (RegisterUiLua).
void RegisterLua_Button(LuaModule& m);

// Raises a Lua error (through the call boundary) unless `v` is a finite number.
float CheckFinite(float v, const char* what);
// Raises a Lua error unless `v` is one of the `count` members 0..count-1 of the enumeration
// `what` ("Corvanta.FilterMode").
int CheckEnumValue(int v, int count, const char* what);

}  // namespace engine_wrap
}  // namespace corvanta::platform::lua
