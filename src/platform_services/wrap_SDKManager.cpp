// The SDKManager global; it publishes no members of its own yet.
#include "core/Manager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform_services/PlatformServicesLua.h"
#include "platform_services/SDKManager.h"

namespace corvanta {

void RegisterPlatformServicesLua(platform::lua::LuaState& state) {
    state.Globals().Class<SDKManager, Manager>("SDKManager");
}

}  // namespace corvanta
