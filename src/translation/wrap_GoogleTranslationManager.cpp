// The GoogleTranslationManager global; it publishes no members of its own yet.
#include "core/Manager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "translation/GoogleTranslationManager.h"
#include "translation/TranslationLua.h"

namespace corvanta {

void RegisterTranslationLua(platform::lua::LuaState& state) {
    state.Globals().Class<GoogleTranslationManager, Manager>("GoogleTranslationManager");
}

}  // namespace corvanta
