// Background music and sound effects for the scripts, with the player's stored choices: one
// looping music source on the manager's own object, one-shot effects in the world and from the
// UI packages, a cache of loaded clips by path, and the groups of the audio mixer the music
// source sends to. Registered as "SoundManager".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Manager.h"
#include "platform/engine/math/Vector3.h"

namespace corvanta::platform::engine {
class AudioClip;
class AudioMixer;
class AudioMixerGroup;
class AudioSource;
class SceneObject;
}  // namespace corvanta::platform::engine

namespace corvanta::platform::ui {
struct PackageItem;
}

namespace corvanta {

class SoundManager : public Manager {
    CORVANTA_COMPONENT(SoundManager, Manager)
  public:
    using ClipHandle = std::shared_ptr<platform::engine::AudioClip>;

    // Stored settings: 1 on (the default), anything else off.
    static constexpr const char* kBackSoundKey = "Corvanta_BackSound";
    static constexpr const char* kSoundEffectKey = "Corvanta_SoundEffect";
    // The music's group among m_audioMixerGroups.
    static constexpr int kMusicChannel = 1;
    // Exposed mixer parameters switched by SwtichEff, in decibels.
    static constexpr const char* kExposedParameters[] = {"ArmySound", "EffectSound", "OtherSound"};
    static constexpr float kEffectOnDb = 0.0f;
    static constexpr float kEffectOffDb = -80.0f;

    // The host's mixer: "Master" (0) with "Music" (1), "Army" (2), "Effect" (3) and "Other" (4)
    // below it; "ArmySound", "EffectSound" and "OtherSound" set the volume of the last three.
    static std::shared_ptr<platform::engine::AudioMixer> CreateDefaultMixer();

    platform::engine::AudioSource* MainAudioSource() const;
    bool GetBattleSoundEffectIsPlaying() const { return SoundEffectIsPlaying; }
    static bool CanPlayBackSound();
    static bool CanPlaySoundEffect();

    void Add(const std::string& key, const ClipHandle& clip);
    ClipHandle Get(const std::string& key) const;
    // Hands the clip to the callback: at once when cached, else after it loaded from its bundle
    // (a later frame). Nothing when the load yields no audio clip.
    void LoadAudioClip(const std::string& path, std::function<void(const ClipHandle&)> callback);

    void PlayBacksound(const std::string& path, float delayTime);
    void StopBacksound();
    bool IsBackSound(const std::string& path) const;
    void Play(const ClipHandle& clip, const platform::engine::Vector3& position);

    float PlaySoundByUI(const std::string& url, float volumeScale, bool reLoad);
    void RemoveSoundByUI(const std::string& url);
    void StopSoundByUI();

    // Throws std::out_of_range for a channel outside the groups, changing nothing.
    void SetOutputAudioMixer(platform::engine::SceneObject* unit, int channel);
    void SwtichBGM(bool on);
    void SwtichEff(bool on);

    const std::vector<std::shared_ptr<platform::engine::AudioMixerGroup>>& MixerGroups() const {
        return m_audioMixerGroups;
    }
    std::size_t CachedClipCount() const { return sounds.size(); }
    std::size_t CachedUiSoundCount() const { return m_audioClipMap.size(); }

    void OnStart() override;

    bool SoundEffectIsPlaying = true;

  private:
    platform::engine::Handle<platform::engine::AudioSource> m_audioSource;
    std::vector<std::shared_ptr<platform::engine::AudioMixerGroup>> m_audioMixerGroups;
    std::shared_ptr<platform::engine::AudioMixer> m_defaultMixer;
    std::map<std::string, ClipHandle> sounds;
    std::map<std::string, std::shared_ptr<platform::ui::PackageItem>> m_audioClipMap;
    // Counts music requests: a load that completes after another was asked for (or after
    // StopBacksound) is not played.
    unsigned m_backRequest = 0;
};

}  // namespace corvanta
