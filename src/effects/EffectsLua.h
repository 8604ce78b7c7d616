// Publishes the effect, decoration and diagnostics components to Lua as globals.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterEffectsLua(platform::lua::LuaState& state);

}  // namespace corvanta
