/*
 * Turns the engine's math values into Lua tables and back by way of a flat float array, driven by
 * a constant field descriptor per type. Pushing writes the fields and then applies the metatable
 * that the state's runtime holds for the type. Reading and testing use raw access, so metamethods
 * on a script's table do not run.
 */
#include "platform/lua/LuaStack.h"

namespace corvanta::platform::lua::detail {

// The header's templates memcpy `count` floats to and from these types, so padding or an extra
// member has to fail the build.
static_assert(sizeof(engine::Vector2) == 2 * sizeof(float));
static_assert(sizeof(engine::Vector3) == 3 * sizeof(float));
static_assert(sizeof(engine::Vector4) == 4 * sizeof(float));
static_assert(sizeof(engine::Quaternion) == 4 * sizeof(float));
static_assert(sizeof(engine::Color) == 4 * sizeof(float));

const ValueFields kVector2Fields{LuaRuntime::kVector2, {"x", "y"}, 2, 2, {0, 0}};
const ValueFields kVector3Fields{LuaRuntime::kVector3, {"x", "y", "z"}, 3, 2, {0, 0, 0}};
const ValueFields kVector4Fields{LuaRuntime::kVector4, {"x", "y", "z", "w"}, 4, 2, {0, 0, 0, 0}};
const ValueFields kQuaternionFields{
    LuaRuntime::kQuaternion, {"x", "y", "z", "w"}, 4, 4, {0, 0, 0, 1}};
const ValueFields kColorFields{LuaRuntime::kColor, {"r", "g", "b", "a"}, 4, 3, {0, 0, 0, 1}};

void PushValueFields(lua_State* L, const ValueFields& f, const float* values) {
    lua_createtable(L, 0, f.count);
    for (int i = 0; i < f.count; ++i) {
        lua_pushnumber(L, values[i]);
        lua_setfield(L, -2, f.names[i]);
    }
    if (LuaRuntime* runtime = LuaRuntime::From(L)) runtime->ApplyValueTypeMetatable(L, f.type);
}

bool ReadValueFields(lua_State* L, int index, const ValueFields& f, float* values) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    // The pushes below would shift a relative index; -1 with three values on the stack becomes 3.
    if (index < 0) index = lua_gettop(L) + index + 1;
    for (int i = 0; i < f.count; ++i) {
        lua_pushstring(L, f.names[i]);
        lua_rawget(L, index);
        if (lua_type(L, -1) == LUA_TNUMBER) {
            values[i] = static_cast<float>(lua_tonumber(L, -1));
        } else if (i < f.needed || !lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return false;
        } else {
            // Reached for nil in an optional field, as a wrong type there has already failed:
            // {r=1, g=0, b=0} gets a=1.
            values[i] = f.defaults[i];
        }
        lua_pop(L, 1);
    }
    return true;
}

bool IsValueTable(lua_State* L, int index, const ValueFields& f) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    if (index < 0) index = lua_gettop(L) + index + 1;
    for (int i = 0; i < f.needed; ++i) {
        lua_pushstring(L, f.names[i]);
        lua_rawget(L, index);
        const bool ok = lua_type(L, -1) == LUA_TNUMBER;
        lua_pop(L, 1);
        if (!ok) return false;
    }
    return true;
}

}  // namespace corvanta::platform::lua::detail
