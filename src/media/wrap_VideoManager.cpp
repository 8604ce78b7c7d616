// The VideoManager global: one video at a time on a panel, with ready and end callbacks.
#include "media/MediaLua.h"
#include "media/VideoManager.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

void RegisterLua_VideoManager(platform::lua::LuaState& state) {
    state.Globals()
        .Class<VideoManager, platform::engine::Behaviour>("VideoManager")
        .Field("onEndPrepare", &VideoManager::onEndPrepare)
        .Field("onEndReached", &VideoManager::onEndReached)
        .Property("texture", &VideoManager::texture)
        .Method("Play", &VideoManager::Play)
        .Method("Stop", &VideoManager::Stop)
        .Method("Pause", &VideoManager::Pause)
        .Method("SetFullSceen", &VideoManager::SetFullSceen)
        .Method("SetUIScale", &VideoManager::SetUIScale);
}

}  // namespace corvanta
