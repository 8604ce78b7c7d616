// A component that plays sound: one main clip (played, paused, stopped, optionally looping) and
// any number of one-shot clips on top, at the source's volume, sent to a mixer group. The
// engine's audio system mixes every enabled source at the end of each frame.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::platform::engine {

class AudioClip;
class AudioMixerGroup;
class AudioSystem;

class AudioSource : public Behaviour {
    CORVANTA_COMPONENT(AudioSource, Behaviour)
  public:
    ~AudioSource() override;
    static void DeclareFields(FieldList<AudioSource>& f);

    const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
    // A new clip stops the one that was playing.
    void SetClip(std::shared_ptr<AudioClip> clip);
    float Volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to 0..1
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    bool Mute() const { return mute_; }
    void SetMute(bool mute) { mute_ = mute; }
    // Null: straight to the output.
    const std::shared_ptr<AudioMixerGroup>& OutputAudioMixerGroup() const { return group_; }
    void SetOutputAudioMixerGroup(std::shared_ptr<AudioMixerGroup> group) {
        group_ = std::move(group);
    }

    // Plays the clip from its start (from the paused place after Pause).
    void Play();
    // Stops the clip and every one-shot.
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip once on top of whatever plays, at volume × volumeScale.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
    // The main clip plays (not paused, not ended).
    bool IsPlaying() const;
    bool IsPaused() const { return paused_; }
    // Seconds into the main clip.
    float Time() const;
    void SetTime(float seconds);
    int OneShotCount() const { return static_cast<int>(oneShots_.size()); }

    // Plays a clip once at a place in the world, on a temporary object that goes when the clip
    // has played. Answers that object's source.
    static AudioSource* PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position,
                                        float volume = 1.0f);

    // Adds `frames` frames of this source's sound to `out` (interleaved, `channels` wide, at
    // `rate`) and moves its clips on. Called by the audio system.
    void MixInto(float* out, int frames, int channels, int rate);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    friend class AudioSystem;
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double position = 0;  // in clip frames
        float scale = 1.0f;
    };
    // Adds one voice; false when it has reached its clip's end.
    bool MixVoice(Voice& voice, bool loop, float gain, float* out, int frames, int channels,
                  int rate);
    void Register();
    void Unregister();

    std::shared_ptr<AudioClip> clip_;
    std::shared_ptr<AudioMixerGroup> group_;
    float volume_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    bool playing_ = false;
    bool paused_ = false;
    Voice main_;
    std::vector<Voice> oneShots_;
    AudioSystem* system_ = nullptr;  // while registered; the system clears it when it goes
};

}  // namespace corvanta::platform::engine
