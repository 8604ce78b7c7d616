// Publishes the map event dispatcher and the UI-touch check to Lua.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterTouchLua(platform::lua::LuaState& state);

}  // namespace corvanta
