// Publishes every platform layer to a Lua state: the engine's types, the UI layer and the tween
// library, bases before the classes derived from them. The host's publications come after.
#pragma once

namespace corvanta::platform::lua {

class LuaState;

void RegisterPlatformLua(LuaState& state);

}  // namespace corvanta::platform::lua
