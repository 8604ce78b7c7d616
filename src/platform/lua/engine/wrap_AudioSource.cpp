// Corvanta.AudioSource, Corvanta.AudioMixer and Corvanta.AudioMixerGroup: sources play clips
// (looping or once, paused, one-shots on top) into mixer groups, whose volumes the mixer's exposed
// parameters set in decibels.
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::AudioClip;
using engine::AudioMixer;
using engine::AudioMixerGroup;
using engine::AudioSource;

// Registers the group, the mixer and the source, and stands between scripts and the engine's
// setters. Volumes, mixer parameters and one-shot scales pass through CheckFinite, together with
// the name the script knows them by, before the engine receives them. Clips and groups arrive as
// shared pointers and are moved on to the source. Two calls are registered twice under one name,
// with and without a volume.
void RegisterLua_AudioSource(LuaModule& m) {
    // A group's volume is in decibels, unlike the volume of a source below, which is bound to a
    // different pair of engine calls without that unit.
    m.Class<AudioMixerGroup>("AudioMixerGroup")
        .Property("name", [](const AudioMixerGroup& g) { return g.Name(); })
        .Property("path", &AudioMixerGroup::Path)
        .Property("audioMixer", &AudioMixerGroup::Mixer)
        .Property("volume", &AudioMixerGroup::VolumeDb,
                  [](AudioMixerGroup& g, float db) { g.SetVolumeDb(CheckFinite(db, "volume")); });
    m.Class<AudioMixer, engine::Asset>("AudioMixer")
        .Method("FindMatchingGroups", &AudioMixer::FindMatchingGroups)
        .Method("SetFloat",
                [](AudioMixer& mixer, const std::string& name, float value) {
                    // The engine's own result goes back to the script, so the caller can see what
                    // SetFloat answered for that name.
                    return mixer.SetFloat(name, CheckFinite(value, "value"));
                })
        // nil when no parameter has that name.
        .Method("GetFloat", [](const AudioMixer& mixer, const std::string& name) {
            return mixer.GetFloat(name);
        });
    // Clip and output group are objects the source refers to, so their setters take shared
    // pointers, while isPlaying has no setter and changes only through the engine, for example
    // after the playback methods below.
    m.Class<AudioSource, engine::Behaviour>("AudioSource")
        .Property(
            "clip", &AudioSource::Clip,
            [](AudioSource& s, std::shared_ptr<AudioClip> clip) { s.SetClip(std::move(clip)); })
        .Property("volume", &AudioSource::Volume,
                  [](AudioSource& s, float v) { s.SetVolume(CheckFinite(v, "volume")); })
        .Property("loop", &AudioSource::Loop, &AudioSource::SetLoop)
        .Property("mute", &AudioSource::Mute, &AudioSource::SetMute)
        .Property("time", &AudioSource::Time, &AudioSource::SetTime)
        .Property("isPlaying", &AudioSource::IsPlaying)
        .Property("outputAudioMixerGroup", &AudioSource::OutputAudioMixerGroup,
                  [](AudioSource& s, std::shared_ptr<AudioMixerGroup> g) {
                      s.SetOutputAudioMixerGroup(std::move(g));
                  })
        .Method("Play", [](AudioSource& s) { s.Play(); })
        .Method("Stop", [](AudioSource& s) { s.Stop(); })
        .Method("Pause", [](AudioSource& s) { s.Pause(); })
        .Method("UnPause", [](AudioSource& s) { s.UnPause(); })
        .Method(
            "PlayOneShot",
            [](AudioSource& s, std::shared_ptr<AudioClip> clip) { s.PlayOneShot(std::move(clip)); })
        .Method("PlayOneShot",
                [](AudioSource& s, std::shared_ptr<AudioClip> clip, float scale) {
                    // The longer form hands the scale on explicitly; the shorter one above leaves
                    // it to the engine.
                    s.PlayOneShot(std::move(clip), CheckFinite(scale, "volumeScale"));
                })
        .Static("PlayClipAtPoint",
                [](std::shared_ptr<AudioClip> clip, const engine::Vector3& position) {
                    // This is a static call, so a script needs no AudioSource of its own, only a
                    // clip and a position.
                    AudioSource::PlayClipAtPoint(std::move(clip), position);
                })
        .Static("PlayClipAtPoint", [](std::shared_ptr<AudioClip> clip,
                                      const engine::Vector3& position, float volume) {
            AudioSource::PlayClipAtPoint(std::move(clip), position, CheckFinite(volume, "volume"));
        });
}

}  // namespace corvanta::platform::lua::engine_wrap
