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

}  // namespace corvanta::platform::lua
