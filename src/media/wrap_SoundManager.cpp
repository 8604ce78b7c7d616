// Corvanta.SoundManager; it publishes no members of its own yet.
#include "core/Manager.h"
#include "media/MediaLua.h"
#include "media/SoundManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

void RegisterMediaLua(platform::lua::LuaState& state) {
    state.Module("Corvanta").Class<SoundManager, Manager>("SoundManager");
}

}  // namespace corvanta
