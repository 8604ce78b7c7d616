/*
 * Publishes the engine layer first and then the UI, tween and gesture layers, so engine base
 * classes exist before classes derived from them.
 */
#include "platform/lua/PlatformLua.h"

#include "platform/lua/engine/EngineLua.h"
#include "platform/lua/gesture/GestureLua.h"
#include "platform/lua/tween/TweenLua.h"
#include "platform/lua/ui/UiLua.h"

namespace corvanta::platform::lua {

void RegisterPlatformLua(LuaState& state) {
    RegisterEngineLua(state);
    RegisterUiLua(state);
    RegisterTweenLua(state);
    RegisterGestureLua(state);
}

}  // namespace corvanta::platform::lua
