/*
 * Runs both class registrations against one Lua state, manager first.
 */
#include "net/NetLua.h"

namespace corvanta {

void RegisterNetLua(platform::lua::LuaState& state) {
    RegisterLua_NetworkManager(state);
    RegisterLua_MinaClient(state);
}

}  // namespace corvanta
