// Publishes translation to Lua: the GoogleTranslationManager global.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterTranslationLua(platform::lua::LuaState& state);

}  // namespace corvanta
