#include "platform/lua/LuaCall.h"

#include <cstring>
#include <string>

#include "platform/lua/LuaException.h"

namespace corvanta::platform::lua {

namespace {

// The registry slot of the cached message handler (pushing a fresh C function each call would
// allocate a closure per call).
char g_handlerKey;

int TracebackHandlerImpl(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            msg = lua_tostring(L, -1);
        } else {
            msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// Where a failed bound call leaves its text until the boundary raises it. Static storage, so the
// frame that calls lua_error owns nothing that would need destroying.
thread_local std::string t_error;
thread_local bool t_addWhere = false;

void FormatArgError(lua_State* L, const LuaArgError& e, const char* name) {
    int arg = e.Arg();
    lua_Debug ar;
    const char* fname = name;
    if (lua_getstack(L, 0, &ar)) {
        lua_getinfo(L, "n", &ar);
        if (ar.namewhat && std::strcmp(ar.namewhat, "method") == 0) {
            --arg;
            if (arg == 0) {
                t_error = std::string("calling '") + fname + "' on bad self (" + e.Detail() + ")";
                return;
            }
        }
        if ((!fname || std::strcmp(fname, "?") == 0) && ar.name) fname = ar.name;
    }
    t_error = "bad argument #" + std::to_string(arg) + " to '" + (fname ? fname : "?") + "' (" +
              e.Detail() + ")";
}

// Runs the body; false when it threw, with the text in t_error. Out of line so that none of its
// objects are alive when CallBoundary raises the error.
[[gnu::noinline]] bool RunBody(lua_State* L, BoundBody body, const void* context, const char* name,
                               int& results) {
    try {
        results = body(L, context);
        return true;
    } catch (const LuaArgError& e) {
        FormatArgError(L, e, name);
        t_addWhere = true;
    } catch (const LuaException& e) {
        // Already carries the chunk and line of the inner error.
        t_error = e.Message();
        t_addWhere = false;
    } catch (const std::exception& e) {
        t_error = e.what();
        t_addWhere = true;
    }
    return false;
}

}  // namespace

void PushTracebackHandler(lua_State* L) {
    lua_pushlightuserdata(L, &g_handlerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_type(L, -1) == LUA_TFUNCTION) return;
    lua_pop(L, 1);
    lua_pushcfunction(L, &TracebackHandlerImpl);
    lua_pushlightuserdata(L, &g_handlerKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void ThrowCallError(lua_State* L, int status) {
    std::string text;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        text.assign(s, len);
    } else {
        text = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    }
    lua_settop(L, -3);
    if (status == LUA_ERRMEM) throw LuaException("not enough memory");
    // The handler appends its traceback last; an inner error's text may hold one of its own.
    std::string message = text;
    std::string traceback;
    const auto at = text.rfind("\nstack traceback:");
    if (at != std::string::npos) {
        message = text.substr(0, at);
        traceback = text.substr(at + 1);
    }
    throw LuaException(std::move(message), std::move(traceback));
}

int TracebackMessageHandler(lua_State* L) {
    return TracebackHandlerImpl(L);
}

void ProtectedCall(lua_State* L, int nargs, int nresults) {
    const int funcIndex = lua_gettop(L) - nargs;
    PushTracebackHandler(L);
    lua_insert(L, funcIndex);
    ProtectedCallWithHandler(L, funcIndex, nargs, nresults);
    lua_remove(L, funcIndex);
}

int CallBoundary(lua_State* L, BoundBody body, const void* context, const char* name) {
    int results = 0;
    if (RunBody(L, body, context, name, results)) return results;
    if (t_addWhere) {
        luaL_where(L, 1);
    } else {
        lua_pushliteral(L, "");
    }
    lua_pushlstring(L, t_error.data(), t_error.size());
    t_error.clear();
    lua_concat(L, 2);
    return lua_error(L);
}

}  // namespace corvanta::platform::lua
