// Publishes the gesture package: the recognisers, their states and the gesture manager.
#pragma once

namespace corvanta::platform::lua {

class LuaState;

void RegisterGestureLua(LuaState& state);

}  // namespace corvanta::platform::lua
