/*
 * Fills one Lua state with the published classes by passing it to each layer's registration
 * function in turn. InstallHost hands this function to the LuaManager as a pointer, and nothing is
 * kept here between calls, so a replacement state can be filled the same way.
 */
#include "boot/HostLuaClasses.h"

#include "core/CoreLua.h"
#include "effects/EffectsLua.h"
#include "fog/FogLua.h"
#include "map/MapLua.h"
#include "media/MediaLua.h"
#include "net/NetLua.h"
#include "platform/lua/PlatformLua.h"
#include "platform_services/PlatformServicesLua.h"
#include "racing/RacingLua.h"
#include "resources/ResourcesLua.h"
#include "scripting/ScriptingLua.h"
#include "sea/SeaLua.h"
#include "touch/TouchLua.h"
#include "translation/TranslationLua.h"
#include "ui_widgets/UiWidgetsLua.h"

namespace corvanta {

void RegisterHostLuaClasses(platform::lua::LuaState& state) {
    // Bases before the classes that derive from them: the platform's types first.
    platform::lua::RegisterPlatformLua(state);
    RegisterCoreLua(state);
    RegisterResourcesLua(state);
    RegisterScriptingLua(state);
    RegisterNetLua(state);
    RegisterTouchLua(state);
    RegisterMediaLua(state);
    RegisterTranslationLua(state);
    RegisterPlatformServicesLua(state);
    RegisterSeaLua(state);
    RegisterRacingLua(state);
    RegisterMapLua(state);
    RegisterMapObjectsLua(state);
    RegisterEffectsLua(state);
    RegisterUiWidgetsLua(state);
    RegisterFogLua(state);
    // GameManager is published with Manager as its base, so this call has to stay behind the one
    // that publishes Manager.
    RegisterLua_GameManager(state);
    RegisterLua_LuaHelper(state);
}

}  // namespace corvanta
