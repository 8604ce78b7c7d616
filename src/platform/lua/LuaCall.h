// The two crossings between C++ and Lua. ProtectedCall is how the engine calls Lua: errors come
// back as LuaException with a traceback. CallBoundary is how Lua calls C++: it is the one place
// where a C++ exception becomes a Lua error, raised only after the C++ frames are gone.
#pragma once

#include <lua.hpp>

namespace corvanta::platform::lua {

// Calls the function that sits below `nargs` arguments on top of the stack, with debug.traceback
// as the message handler. Leaves `nresults` results (LUA_MULTRET for all) where the function was.
// On failure the function and its arguments are popped and LuaException is thrown.
void ProtectedCall(lua_State* L, int nargs, int nresults);

// Pushes the message handler ProtectedCall uses (for callers that run lua_pcall themselves).
void PushTracebackHandler(lua_State* L);
// Turns the error a failed lua_pcall left on top (the handler right below it) into LuaException,
// popping both.
[[noreturn]] void ThrowCallError(lua_State* L, int status);
// The same call for a caller that pushed the handler itself at `handlerIndex` (absolute or
// relative to the top), right below the function: on success the handler stays and the results
// follow it; on failure the handler and the error are popped and LuaException is thrown.
// Inline, being on the path of every engine->Lua call.
inline void ProtectedCallWithHandler(lua_State* L, int handlerIndex, int nargs, int nresults) {
    const int status = lua_pcall(L, nargs, nresults, handlerIndex);
    if (status != 0) ThrowCallError(L, status);
}

// The message handler as a C function (the runtime keeps one in a registry slot).
int TracebackMessageHandler(lua_State* L);

// The body of a C function bound to Lua. It may throw; CallBoundary catches std::exception,
// keeps the text, and raises it as a Lua error from a frame that holds no C++ objects.
// `name` is the function's Lua name, used in "bad argument #n to 'name'" messages.
using BoundBody = int (*)(lua_State* L, const void* context);
int CallBoundary(lua_State* L, BoundBody body, const void* context, const char* name);

// Wraps a plain `int f(lua_State*)` that may throw into a lua_CFunction behind the boundary.
template <int (*Fn)(lua_State*)>
int Guarded(lua_State* L) {
    return CallBoundary(
        L, [](lua_State* s, const void*) { return Fn(s); }, nullptr, "?");
}

}  // namespace corvanta::platform::lua
