// Corvanta.SoundManager: music, effects and UI sounds for the scripts.
#include "core/Manager.h"
#include "media/MediaLua.h"
#include "media/SoundManager.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFunction.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace eng = platform::engine;
namespace lua = platform::lua;
using Clip = std::shared_ptr<eng::AudioClip>;

// LoadAudioClip, PlayBacksound and PlaySoundByUI are each registered twice with different argument
// lists, so scripts may leave out the last argument. The two setting checks are static in C++;
// their lambdas take an unused manager so that scripts can call them as methods on the object.
// SoundEffectIsPlaying is given only a getter here, and SwtichEff is the registered call that
// changes it together with the mixer.
void RegisterLua_SoundManager(lua::LuaState& state) {
    state.Module("Corvanta")
        .Class<SoundManager, Manager>("SoundManager")
        .Property("MainAudioSource", &SoundManager::MainAudioSource)
        .Property("SoundEffectIsPlaying",
                  [](const SoundManager& m) { return m.SoundEffectIsPlaying; })
        .Method("GetBattleSoundEffectIsPlaying", &SoundManager::GetBattleSoundEffectIsPlaying)
        .Method("CanPlayBackSound", [](SoundManager&) { return SoundManager::CanPlayBackSound(); })
        .Method("CanPlaySoundEffect",
                [](SoundManager&) { return SoundManager::CanPlaySoundEffect(); })
        .Method("Add", [](SoundManager& m, const std::string& key, Clip clip) { m.Add(key, clip); })
        .Method("Get", &SoundManager::Get)
        .Method("LoadAudioClip",
                [](SoundManager& m, const std::string& path, lua::LuaFunction callback) {
                    // std::function needs a callable that can be copied. Holding the Lua function
                    // through a shared pointer lets every copy of the lambda share one function
                    // and keeps it alive until a load in a later frame has finished.
                    auto fn = std::make_shared<lua::LuaFunction>(std::move(callback));
                    m.LoadAudioClip(path, [fn](const Clip& clip) {
                        // An empty script function is skipped; the clip is still cached by the
                        // manager, so such a call works as a preload.
                        if (*fn) fn->Call(clip);
                    });
                })
        .Method("LoadAudioClip",
                [](SoundManager& m, const std::string& path) { m.LoadAudioClip(path, {}); })
        .Method("PlayBacksound", [](SoundManager& m, const std::string& path,
                                    float delayTime) { m.PlayBacksound(path, delayTime); })
        .Method("PlayBacksound",
                [](SoundManager& m, const std::string& path) { m.PlayBacksound(path, 0.0f); })
        .Method("StopBacksound", &SoundManager::StopBacksound)
        .Method("IsBackSound", &SoundManager::IsBackSound)
        .Method("Play", [](SoundManager& m, Clip clip,
                           const eng::Vector3& position) { m.Play(clip, position); })
        .Method("PlaySoundByUI", &SoundManager::PlaySoundByUI)
        .Method("PlaySoundByUI",
                [](SoundManager& m, const std::string& url, float volumeScale) {
                    // Passing false keeps the cached package item, so repeated plays of one URL
                    // skip the lookup.
                    return m.PlaySoundByUI(url, volumeScale, false);
                })
        .Method("RemoveSoundByUI", &SoundManager::RemoveSoundByUI)
        .Method("StopSoundByUI", &SoundManager::StopSoundByUI)
        .Method("SetOutputAudioMixer", &SoundManager::SetOutputAudioMixer)
        .Method("SwtichBGM", &SoundManager::SwtichBGM)
        .Method("SwtichEff", &SoundManager::SwtichEff);
}

}  // namespace corvanta
