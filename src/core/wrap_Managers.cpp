// Base, Manager and View (globals) and the manager classes that publish no members of their own
// yet; each gains its own registration when its behaviour is published.
#include "core/Base.h"
#include "core/Manager.h"
#include "core/View.h"
#include "media/SoundManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform_services/SDKManager.h"
#include "scripting/HostLuaClasses.h"
#include "translation/GoogleTranslationManager.h"

namespace corvanta {

void RegisterLua_Managers(platform::lua::LuaState& state) {
    auto globals = state.Globals();
    globals.Class<Base, platform::engine::Behaviour>("Base");
    globals.Class<Manager, Base>("Manager");
    globals.Class<View, Base>("View");
    globals.Class<SDKManager, Manager>("SDKManager");
    globals.Class<GoogleTranslationManager, Manager>("GoogleTranslationManager");
    auto corvanta = state.Module("Corvanta");
    corvanta.Class<SoundManager, Manager>("SoundManager");
}

}  // namespace corvanta
