// Publishes the UI layer to Lua: its widgets and components in the module table "Corvanta".
#pragma once

namespace corvanta::platform::lua {

class LuaState;
class LuaModule;

// The toolkit's widgets, stage, packages, tweener and timers.
void RegisterLua_UiToolkit(LuaModule& m);
// The panel component that shows a package's component at a scene object.
void RegisterLua_UIPanel(LuaModule& m);

// Call after the engine publication: the UI classes derive from engine types.
void RegisterUiLua(LuaState& state);

}  // namespace corvanta::platform::lua
