// Shared pieces of the engine publication: the per-class publishing functions that
// RegisterEngineTypes calls in order, and two argument/result conversions the wrappers use.
#pragma once

#include <string>

#include "platform/engine/Component.h"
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

namespace engine_wrap {

// Each publishes one engine class (with its enums) into the module; bases come first.
void PublishObject(LuaModule& m);
void PublishSceneObject(LuaModule& m);
void PublishComponent(LuaModule& m);
void PublishBehaviour(LuaModule& m);
void PublishTransform(LuaModule& m);
void PublishScene(LuaModule& m);
void PublishTime(LuaModule& m);
void PublishInput(LuaModule& m);
void PublishScreen(LuaModule& m);
void PublishApplication(LuaModule& m);
void PublishPreferences(LuaModule& m);
void PublishLog(LuaModule& m);
void PublishRandom(LuaModule& m);
void PublishMathf(LuaModule& m);
void PublishRect(LuaModule& m);
void PublishBounds(LuaModule& m);
void PublishAsyncOperation(LuaModule& m);
void PublishAsset(LuaModule& m);
void PublishTextAsset(LuaModule& m);
void PublishAssetBundle(LuaModule& m);
void PublishWebRequest(LuaModule& m);

// Raises a Lua error (through the call boundary) unless `v` is a finite number.
float CheckFinite(float v, const char* what);

}  // namespace engine_wrap
}  // namespace corvanta::platform::lua
