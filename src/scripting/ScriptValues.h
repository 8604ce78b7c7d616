// Host values turned into Lua values of the main state, for calls that pass arguments as a list
// (CallMethod, CallLuaMethod).
#pragma once

#include <vector>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta::platform::engine {
struct Contact3D;
struct Collision2D;
}  // namespace corvanta::platform::engine

namespace corvanta {

template <class T>
platform::lua::LuaValue ToLuaValue(platform::lua::LuaState& state, const T& value) {
    lua_State* L = state.L();
    platform::lua::Push(L, value);
    platform::lua::LuaValue v = platform::lua::LuaValue::FromStack(L, -1);
    lua_pop(L, 1);
    return v;
}

// Calls `f` with the arguments (after `self`, when given) and answers every result.
std::vector<platform::lua::LuaValue> CallWithValues(
    const platform::lua::LuaFunction& f, const std::vector<platform::lua::LuaValue>& args,
    const platform::lua::LuaRef* self = nullptr);

// A contact as a table: {gameObject = other, points = {{point = v, normal = v}, ...}}.
platform::lua::LuaValue ContactToLua(platform::lua::LuaState& state,
                                     const platform::engine::Contact3D& contact);

// A 2-D contact as a table: {gameObject, collider, otherCollider, rigidbody, otherRigidbody,
// relativeVelocity, contacts = {{point, normal, separation}, ...}}; gone parts are nil.
platform::lua::LuaValue CollisionToLua(platform::lua::LuaState& state,
                                       const platform::engine::Collision2D& collision);

}  // namespace corvanta
