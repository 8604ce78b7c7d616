// Publishes the platform services to Lua: the SDKManager, GameCenterManager and
// DownloadObbExample globals.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterPlatformServicesLua(platform::lua::LuaState& state);

}  // namespace corvanta
