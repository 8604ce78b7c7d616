// The Lua C modules opened into every state, in the order the scripts rely on: the protocol
// buffer modules (lua-protobuf, sproto, pbc), LPeg and LuaBitOp; then LuaSocket's "socket.core"
// and "mime.core" as preloadable modules; then lua-cjson as "cjson" and "cjson.safe".
#pragma once

#include <lua.hpp>

namespace corvanta::platform::lua {

class NativeModules {
  public:
    // The three protocol-buffer modules are opened by the protocol module layer, which fills
    // these slots before any state is created; an empty slot is skipped.
    enum class Protocol { Protobuf, Sproto, Pbc };
    static void SetProtocolModule(Protocol slot, const char* name, lua_CFunction open);

    // Opens every module into `L` and clears the stack. Throws LuaException if one fails.
    static void Open(lua_State* L);
};

}  // namespace corvanta::platform::lua
