/*
 * Fetches the module table once and hands it to the button, toolkit and panel registrations in
 * turn.
 */
#include "platform/lua/ui/UiLua.h"

#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua {

void RegisterUiLua(LuaState& state) {
    LuaModule m = state.Module("Corvanta");
    engine_wrap::RegisterLua_Button(m);
    RegisterLua_UiToolkit(m);
    RegisterLua_UIPanel(m);
}

}  // namespace corvanta::platform::lua
