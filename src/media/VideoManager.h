// Lets scripts play one video through the video player on the same scene object and tells them
// when it is ready and when it has ended. Without a player every operation does nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/device/VideoPlayer.h"
#include "platform/engine/scene/Component.h"
#include "platform/lua/LuaFunction.h"
#include "platform/lua/LuaValue.h"

namespace corvanta::platform::engine {
class Texture2D;
}

namespace corvanta {

class VideoManager : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(VideoManager, platform::engine::Behaviour)
  public:
    // Called (without arguments) once a loaded video has started playing.
    platform::lua::LuaFunction onEndPrepare;
    // Called (without arguments) when the video has played to its end.
    platform::lua::LuaFunction onEndReached;

    void Play(const std::string& fileName);
    void Stop();
    void Pause();
    void SetFullSceen(bool flag);
    void SetUIScale(float value);
    // The player's current frame; throws std::runtime_error without a player.
    std::shared_ptr<platform::engine::Texture2D> texture() const;
    platform::device::VideoPlayer* mediaPlayer() const { return _mediaPlayer.Get(); }

    void OnCreate() override;
    void OnDestroy() override;

  private:
    void Notify(platform::device::VideoPlayer& player, platform::device::VideoEvent event);
    platform::engine::Handle<platform::device::VideoPlayer> _mediaPlayer;
    int listener_ = 0;
};

}  // namespace corvanta
