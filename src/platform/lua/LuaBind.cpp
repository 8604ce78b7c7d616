/*
 * Keeps C++ callables inside Lua userdata and exposes them as closures. NewCallableBox supplies
 * raw memory, the caller constructs the box there, and FinishCallableBox adds the metatable and
 * makes the box the closure's upvalue. Calls then go through CallBoundary to the box's own call
 * pointer, and collection runs its destroy pointer.
 */
#include "platform/lua/LuaBind.h"

namespace corvanta::platform::lua::detail {

namespace {

char g_boxMetatableKey;

int BoxGc(lua_State* L) {
    auto* box = static_cast<CallableBox*>(lua_touserdata(L, 1));
    if (box && box->destroy) {
        // Both pointers are cleared first, so a second run does nothing and a later call raises an
        // error.
        auto destroy = box->destroy;
        box->destroy = nullptr;
        box->call = nullptr;
        destroy(box);
    }
    return 0;
}

int BoxBody(lua_State* L, const void* context) {
    const auto* box = static_cast<const CallableBox*>(context);
    if (!box->call) throw std::runtime_error("attempt to call a released callback");
    return box->call(L, box);
}

int CallBox(lua_State* L) {
    return CallBoundary(L, &BoxBody, lua_touserdata(L, lua_upvalueindex(1)), "callback");
}

}  // namespace

void* NewCallableBox(lua_State* L, std::size_t size) {
    return lua_newuserdata(L, size);
}

void FinishCallableBox(lua_State* L) {
    lua_pushlightuserdata(L, &g_boxMetatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, &BoxGc);
        lua_setfield(L, -2, "__gc");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pushlightuserdata(L, &g_boxMetatableKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &CallBox, 1);
}

}  // namespace corvanta::platform::lua::detail
