// Shared by the protocol-module harnesses: one LuaJIT state for the whole run, with the native
// modules opened and the support scripts (protobuf, sproto, sprotoparser) found in the source
// tree. A harness's Lua side is a chunk that returns the function run for every input; it calls
// `fuzz_fail(text)` when a check fails, which aborts so libFuzzer records the input.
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
    // `chunk` returns the run function; `setup` pushes the values handed to the chunk.
    template <class Setup>
    LuaModuleFuzz(const char* chunk, Setup&& setup) : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        platform::lua::NativeModules::Open(L_);
        lua_getglobal(L_, "package");
        lua_pushstring(L_, CORVANTA_SOURCE_DIR "/src/platform/lua/scripts/?.lua");
        lua_setfield(L_, -2, "path");
        lua_pop(L_, 1);
        lua_pushcfunction(L_, &FuzzFail);
        lua_setglobal(L_, "fuzz_fail");
        if (luaL_loadstring(L_, chunk) != 0) Die("harness chunk");
        const int args = setup(L_);
        if (lua_pcall(L_, args, 1, 0) != 0) Die("harness set-up");
        run_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    }
    lua_State* L() const { return L_; }

    // run(a, b, data): a Lua error is the decoder refusing the input, which is fine.
    void Run(int a, int b, const std::uint8_t* data, std::size_t size) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, run_);
        lua_pushinteger(L_, a);
        lua_pushinteger(L_, b);
        lua_pushlstring(L_, reinterpret_cast<const char*>(data), size);
        if (lua_pcall(L_, 3, 0, 0) != 0) lua_pop(L_, 1);
        // Freed objects of the modules hold native memory the collector does not see.
        if (++runs_ % 64 == 0) lua_gc(L_, LUA_GCCOLLECT, 0);
    }

  private:
    [[noreturn]] void Die(const char* what) {
        std::fprintf(stderr, "%s: %s\n", what, lua_tostring(L_, -1));
        std::abort();
    }
    lua_State* L_;
    int run_ = LUA_NOREF;
    unsigned runs_ = 0;
};

}  // namespace corvanta::fuzz
