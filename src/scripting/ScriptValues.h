// Host values turned into Lua values of the main state, for calls that pass arguments as a list
// (CallMethod, CallLuaMethod).
#pragma once

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta::platform::engine {
struct Contact3D;
}

namespace corvanta {

template <class T>
platform::lua::LuaValue ToLuaValue(platform::lua::LuaState& state, const T& value) {
    lua_State* L = state.L();
    platform::lua::Push(L, value);
    platform::lua::LuaValue v = platform::lua::LuaValue::FromStack(L, -1);
    lua_pop(L, 1);
    return v;
}

// A contact as a table: {gameObject = other, points = {{point = v, normal = v}, ...}}.
platform::lua::LuaValue ContactToLua(platform::lua::LuaState& state,
                                     const platform::engine::Contact3D& contact);

}  // namespace corvanta
