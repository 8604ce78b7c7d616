#include "platform/lua/NativeModules.h"

#include "platform/lua/LuaCall.h"
#include "platform/lua/modules/ProtocolModules.h"

// The Debian builds of the modules are C libraries for Lua 5.1; LuaJIT speaks the same ABI.
extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace corvanta::platform::lua {

namespace {

struct Slot {
    const char* name = nullptr;
    lua_CFunction open = nullptr;
};
// Our own protocol modules fill the slots unless a host replaces them.
Slot g_protocol[3] = {
    {"pb", &modules::OpenPb},
    {"sproto.core", &modules::OpenSprotoCore},
    {"protobuf.c", &modules::OpenPbc},
};

// As `require` would: open(name), and the result (when there is one) becomes
// package.loaded[name].
void OpenModule(lua_State* L, const char* name, lua_CFunction open) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    ProtectedCall(L, 1, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    lua_getfield(L, -1, "loaded");
    if (!lua_isnil(L, -3)) {
        lua_pushvalue(L, -3);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 3);
}

void Preload(lua_State* L, const char* name, lua_CFunction open) {
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

}  // namespace

void NativeModules::SetProtocolModule(Protocol slot, const char* name, lua_CFunction open) {
    g_protocol[static_cast<int>(slot)] = Slot{name, open};
}

void NativeModules::Open(lua_State* L) {
    for (const Slot& s : g_protocol)
        if (s.open) OpenModule(L, s.name, s.open);
    OpenModule(L, "lpeg", &luaopen_lpeg);
    OpenModule(L, "bit", &luaopen_bit);
    Preload(L, "socket.core", &luaopen_socket_core);
    Preload(L, "mime.core", &luaopen_mime_core);
    OpenModule(L, "cjson", &luaopen_cjson);
    OpenModule(L, "cjson.safe", &luaopen_cjson_safe);
    lua_settop(L, 0);
}

}  // namespace corvanta::platform::lua
