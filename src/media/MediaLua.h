// Publishes sound and video to Lua: Corvanta.SoundManager and the VideoManager global.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterMediaLua(platform::lua::LuaState& state);
void RegisterLua_SoundManager(platform::lua::LuaState& state);
void RegisterLua_VideoManager(platform::lua::LuaState& state);

}  // namespace corvanta
