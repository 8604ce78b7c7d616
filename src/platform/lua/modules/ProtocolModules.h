// Openers of the protocol-buffer modules the scripts require: lua-protobuf ("pb" and its
// companions "pb.io", "pb.conv", "pb.buffer", "pb.slice", "pb.unsafe"), sproto ("sproto.core")
// and pbc ("protobuf.c"). Each opener leaves the module table on the stack, as `require` wants.
#pragma once

#include <lua.hpp>

namespace corvanta::platform::lua::modules {

// "pb"; also puts the companions into package.preload.
int OpenPb(lua_State* L);
int OpenPbIo(lua_State* L);
int OpenPbConv(lua_State* L);
int OpenPbBuffer(lua_State* L);
int OpenPbSlice(lua_State* L);
int OpenPbUnsafe(lua_State* L);

// "sproto.core".
int OpenSprotoCore(lua_State* L);

// "protobuf.c"; also makes the global table `protobuf` holding it as `c`.
int OpenPbc(lua_State* L);

}  // namespace corvanta::platform::lua::modules
