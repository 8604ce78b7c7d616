// Publishes translation to Lua: GoogleTranslationManager, GoogleTranslationHelper,
// GoogleTranslationSetting, GoogleLanguageMap, GoogleHelp and GoogleTrans, all globals.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterTranslationLua(platform::lua::LuaState& state);

}  // namespace corvanta
