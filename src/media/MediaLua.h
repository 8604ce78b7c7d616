// Publishes sound to Lua: Corvanta.SoundManager.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterMediaLua(platform::lua::LuaState& state);

}  // namespace corvanta
