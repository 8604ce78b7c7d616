// Publishes the sea map to Lua: the SeaMapObj global.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterSeaLua(platform::lua::LuaState& state);

}  // namespace corvanta
