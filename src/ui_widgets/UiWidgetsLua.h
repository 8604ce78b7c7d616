// Publishes the UI widgets to Lua: the globals SweepList, ExList, EmojiParser, ExUIPackage,
// ExLoader, TweenUtils, RenderImage, Ex3DHolder and ExDrawImage; and binds them into the toolkit
// (package extensions, the loader class, the rich text's emoji hook).
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterUiWidgetsLua(platform::lua::LuaState& state);
// Binds the widgets into the UI toolkit; safe to call more than once.
void RegisterUiWidgetsComponents();

}  // namespace corvanta
