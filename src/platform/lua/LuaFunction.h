// A reference to a Lua function that C++ calls later: callbacks, entry points, event handlers.
// Calls go through ProtectedCall, so a script error arrives as LuaException. Include
// "platform/lua/LuaStack.h" (or "platform/lua/Lua.h") where Call/Invoke are used.
#pragma once

#include <vector>

#include "platform/lua/LuaRef.h"

namespace corvanta::platform::lua {

class LuaValue;

class LuaFunction : public LuaRef {
  public:
    LuaFunction() = default;
    // Takes the function at `index`; any other value gives an empty reference.
    LuaFunction(lua_State* L, int index);
    explicit LuaFunction(LuaRef ref) : LuaRef(std::move(ref)) {}

    // Calls with the arguments converted by LuaStack; every result comes back.
    template <class... Args>
    std::vector<LuaValue> Call(const Args&... args) const;
    // Calls and converts the first result to R (void: results are dropped).
    template <class R = void, class... Args>
    R Invoke(const Args&... args) const;

    // For hand-written calls: pushes the function (throws when empty or closed) and answers the
    // state to push arguments onto; finish with ProtectedCall(L, nargs, nresults).
    lua_State* PushForCall() const;

  private:
    // Pushes the message handler, then the function. Inline: it is on the path of every
    // engine->Lua call.
    void PushHandlerAndFunction(lua_State* L) const {
        lua_rawgeti(L, LUA_REGISTRYINDEX, Token().handlerRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, RegistrySlot());
    }
};

}  // namespace corvanta::platform::lua
