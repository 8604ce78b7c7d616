#include "platform/lua/LuaFunction.h"

#include "platform/lua/LuaException.h"

namespace corvanta::platform::lua {

// Anything but a function stays empty. (Index 0 is no "none" index: it names whatever lies just
// above the top of the stack.)
LuaFunction::LuaFunction(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TFUNCTION) LuaRef::operator=(LuaRef(L, index));
}

lua_State* LuaFunction::PushForCall() const {
    lua_State* L = State();
    if (!L)
        throw LuaException("attempt to call an empty function reference or one of a closed state");
    Push(L);
    return L;
}

}  // namespace corvanta::platform::lua
