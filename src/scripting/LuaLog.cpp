/*
 * Renders Lua values as text and writes them to the engine log through three global functions that
 * differ only in level. A script call passes through the Guarded wrapper into Print, FormatPrint
 * joins the arguments, and PrintVariable renders each one, calling itself for table keys and
 * values. They work on the caller's Lua stack, and PrintVariable leaves its height as it found it.
 */
#include "scripting/LuaLog.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>

#include "platform/engine/system/Log.h"
#include "platform/lua/LuaCall.h"

namespace corvanta {
namespace {

using platform::engine::Log;
using platform::engine::LogLevel;

// The level is a template argument so that each global gets its own plain C function, with no
// upvalue needed to tell them apart.
template <LogLevel Level>
int Print(lua_State* L) {
    Log::Write(Level, LuaLog::FormatPrint(L));
    return 0;
}

}  // namespace

void LuaLog::OpenLibs(lua_State* L) {
    lua_pushcfunction(L, &platform::lua::Guarded<&Print<LogLevel::Info>>);
    lua_setglobal(L, "print_log");
    lua_pushcfunction(L, &platform::lua::Guarded<&Print<LogLevel::Warning>>);
    lua_setglobal(L, "print_warning");
    lua_pushcfunction(L, &platform::lua::Guarded<&Print<LogLevel::Error>>);
    lua_setglobal(L, "print_error");
}

std::string LuaLog::FormatPrint(lua_State* L) {
    std::string text;
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) text += "    ";
        text += PrintVariable(L, i, 0);
    }
    return text;
}

std::string LuaLog::PrintVariable(lua_State* L, int index, int depth) {
    // The pushes below would shift a relative index, so it is made absolute: with three values on
    // the stack, -1 becomes 3 + -1 + 1 = 3. Pseudo-indices, from LUA_REGISTRYINDEX down, are left
    // as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
        case LUA_TNUMBER: {
            // Copy first: lua_tolstring turns a number into a string in place.
            lua_pushvalue(L, index);
            std::size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            std::string out(s, len);
            lua_pop(L, 1);
            return out;
        }
        case LUA_TNIL:
        case LUA_TNONE:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TTABLE: {
            // Depths 0 to 3 are expanded and a table at depth 4 is cut off, which also ends the
            // recursion for a table that contains itself.
            if (depth >= 4) return "{...}";
            std::string out = "{";
            bool first = true;
            // Makes room for the key, the value and the copy pushed for strings and numbers; each
            // nested table reserves its own.
            lua_checkstack(L, 4);
            lua_pushnil(L);
            while (lua_next(L, index) != 0) {
                // key at -2, value at -1
                std::string key = PrintVariable(L, lua_gettop(L) - 1, depth + 1);
                std::string value = PrintVariable(L, lua_gettop(L), depth + 1);
                out += (first ? "" : ", ") + key + " = " + value;
                first = false;
                // Only the value is popped, because lua_next continues from the key. A table
                // holding 10 and 20 typically prints as "{1 = 10, 2 = 20}", though Lua promises no
                // order.
                lua_pop(L, 1);
            }
            return out + "}";
        }
        default: {
            // Functions, userdata and threads print as type name and address, such as
            // "function:0x1F40"; a null light userdata prints as "nil".
            const void* p = lua_topointer(L, index);
            if (!p) return "nil";
            char buf[32];
            std::snprintf(buf, sizeof buf, "%llX",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
            return std::string(lua_typename(L, lua_type(L, index))) + ":0x" + buf;
        }
    }
}

}  // namespace corvanta
