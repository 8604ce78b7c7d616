// Shared by the protocol-module harnesses: every input runs in a fresh LuaJIT state with the
// native modules opened and the support scripts (protobuf, sproto, sprotoparser) found in the
// source tree, and the state is closed afterwards, so each input's objects are freed (or
// reported as leaks) before the next one. A harness's Lua side is a chunk that takes the values
// the harness pushes and returns the function to run; that function calls `fuzz_fail(text)`
// when a check fails, which aborts so libFuzzer records the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "platform/lua/NativeModules.h"

#ifndef CORVANTA_SOURCE_DIR
#error "the harness needs CORVANTA_SOURCE_DIR to find the support scripts"
#endif

namespace corvanta::fuzz {

inline int FuzzFail(lua_State* L) {
    std::fprintf(stderr, "check failed: %s\n", luaL_optstring(L, 1, "(no text)"));
    std::abort();
}

class LuaModuleFuzz {
  public:
    LuaModuleFuzz() : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        platform::lua::NativeModules::Open(L_);
        lua_getglobal(L_, "package");
        lua_pushstring(L_, CORVANTA_SOURCE_DIR "/src/platform/lua/scripts/?.lua");
        lua_setfield(L_, -2, "path");
        lua_pop(L_, 1);
        lua_pushcfunction(L_, &FuzzFail);
        lua_setglobal(L_, "fuzz_fail");
    }
    ~LuaModuleFuzz() { lua_close(L_); }
    LuaModuleFuzz(const LuaModuleFuzz&) = delete;
    LuaModuleFuzz& operator=(const LuaModuleFuzz&) = delete;
    lua_State* L() const { return L_; }

    // Runs `chunk` with the `args` values on the stack, leaving its results there.
    void Load(const char* chunk, int args, int results) {
        if (luaL_loadstring(L_, chunk) != 0) Die("harness chunk");
        lua_insert(L_, -1 - args);
        if (lua_pcall(L_, args, results, 0) != 0) Die("harness set-up");
    }

    // The chunk with `args` pushed values, then its function with (a, b, data). A Lua error
    // from the function is the decoder refusing the input, which is fine.
    void Run(const char* chunk, int args, int a, int b, const std::uint8_t* data,
             std::size_t size) {
        Load(chunk, args, 1);
        lua_pushinteger(L_, a);
        lua_pushinteger(L_, b);
        lua_pushlstring(L_, reinterpret_cast<const char*>(data), size);
        if (lua_pcall(L_, 3, 0, 0) != 0) lua_pop(L_, 1);
    }

  private:
    [[noreturn]] void Die(const char* what) {
        std::fprintf(stderr, "%s: %s\n", what, lua_tostring(L_, -1));
        std::abort();
    }
    lua_State* L_;
};

}  // namespace corvanta::fuzz
