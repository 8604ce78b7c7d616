// Base, Manager and View (globals): the bases every published manager and view derives from.
#include "core/Base.h"
#include "core/CoreLua.h"
#include "core/Manager.h"
#include "core/View.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

void RegisterLua_Managers(platform::lua::LuaState& state) {
    auto globals = state.Globals();
    globals.Class<Base, platform::engine::Behaviour>("Base");
    globals.Class<Manager, Base>("Manager");
    globals.Class<View, Base>("View");
}

}  // namespace corvanta
