/*
 * Registers the sound and video classes on the same Lua state.
 */
#include "media/MediaLua.h"

namespace corvanta {

void RegisterMediaLua(platform::lua::LuaState& state) {
    RegisterLua_SoundManager(state);
    RegisterLua_VideoManager(state);
}

}  // namespace corvanta
