// Publishes the racing game to Lua: the TrackMgr, CarMgr and CameraForRacing globals and the
// RacingEventType table of event codes.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterRacingLua(platform::lua::LuaState& state);

}  // namespace corvanta
