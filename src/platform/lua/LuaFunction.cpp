#include "platform/lua/LuaFunction.h"

#include "platform/lua/LuaException.h"

namespace corvanta::platform::lua {

LuaFunction::LuaFunction(lua_State* L, int index)
    : LuaRef(L, lua_type(L, index) == LUA_TFUNCTION ? index : 0) {}

lua_State* LuaFunction::PushForCall() const {
    lua_State* L = State();
    if (!L)
        throw LuaException("attempt to call an empty function reference or one of a closed state");
    Push(L);
    return L;
}

int LuaFunction::PushHandlerAndFunction(lua_State* L, int top) const {
    lua_rawgeti(L, LUA_REGISTRYINDEX, Token().handlerRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, RegistrySlot());
    return top + 1;
}

}  // namespace corvanta::platform::lua
