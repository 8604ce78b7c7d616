// Publishes the tween library to Lua: Corvanta.Tween, Corvanta.Ease and Corvanta.LoopType.
#pragma once

namespace corvanta::platform::lua {

class LuaState;

void RegisterTweenLua(LuaState& state);

}  // namespace corvanta::platform::lua
