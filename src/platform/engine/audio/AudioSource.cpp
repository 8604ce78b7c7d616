/*
 * Keeps the playback state of one sound source and adds its samples to a shared buffer on request.
 * The control methods change flags and voices; MixInto later reads them, works out one gain from
 * mute, volume and mixer group, and has MixVoice resample each voice into the buffer and advance
 * it. A voice that reaches its clip's end is stopped or dropped at that point. Registration with
 * the audio system starts in OnEnable and ends in OnDisable, OnDestroy or the destructor,
 * whichever comes first, with system_ showing whether it is in force.
 */
#include "platform/engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/AudioSystem.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::engine {

// The audio system holds a raw pointer to this source, so it must be withdrawn before the memory
// goes. After an earlier Unregister, system_ is null and this does nothing.
AudioSource::~AudioSource() {
    Unregister();
}

void AudioSource::DeclareFields(FieldList<AudioSource>& f) {
    f.Add("volume", &AudioSource::volume_)
        .Add("loop", &AudioSource::loop_)
        .Add("mute", &AudioSource::mute_);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    // Setting the same clip again leaves its playback undisturbed.
    if (clip == clip_) return;
    playing_ = false;
    paused_ = false;
    main_ = {};
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    // std::clamp would let a NaN through, and one NaN gain would spoil the shared buffer for every
    // source. Infinity also becomes silence here, not full volume.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

namespace {

std::string GroupPath(const std::shared_ptr<AudioMixerGroup>& group) {
    return group ? group->Path() : std::string();
}

}  // namespace

void AudioSource::Play() {
    if (!clip_) return;
    // Only a paused voice keeps its position. In any other state the voice is rebuilt at frame 0,
    // so Play on a sounding clip restarts it.
    if (!paused_ || !playing_) main_ = Voice{clip_, 0.0, 1.0f};
    playing_ = true;
    paused_ = false;
    if (Engine::TryCurrent())
        AudioSystem::Current().Record(
            {clip_->Name(), Time::TimeSinceStart(), volume_, GroupPath(group_), false});
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    main_.position = 0;
    oneShots_.clear();
}

void AudioSource::Pause() {
    // Pausing only while playing keeps the rule that paused_ implies playing_.
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip || clip->Samples() == 0) return;
    // The scale has no upper limit: volume 0.5 with scale 2 plays at 1.0. Too loud a sum is cut
    // later, in AudioSystem::Mix.
    float scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f;
    // Recording comes before the push because the push moves the clip pointer away.
    if (Engine::TryCurrent())
        AudioSystem::Current().Record(
            {clip->Name(), Time::TimeSinceStart(), volume_ * scale, GroupPath(group_), true});
    oneShots_.push_back(Voice{std::move(clip), 0.0, scale});
}

bool AudioSource::IsPlaying() const {
    return playing_ && !paused_;
}

float AudioSource::Time() const {
    if (!main_.clip || main_.clip->Frequency() <= 0) return 0.0f;
    return static_cast<float>(main_.position / main_.clip->Frequency());
}

void AudioSource::SetTime(float seconds) {
    if (!clip_ || !std::isfinite(seconds)) return;
    if (!main_.clip) main_ = Voice{clip_, 0.0, 1.0f};
    double frame = static_cast<double>(seconds) * clip_->Frequency();
    // At 44100 Hz, 1.5 seconds is frame 66150. A time past the end lands on the clip's length,
    // where the next mix wraps a looping voice to the start and ends any other.
    main_.position = std::clamp(frame, 0.0, static_cast<double>(clip_->Samples()));
}

AudioSource* AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const Vector3& position,
                                          float volume) {
    if (!clip) return nullptr;
    SceneObject* object = SceneObject::Create("One shot audio");
    object->GetTransform()->SetPosition(position);
    auto* source = object->AddComponent<AudioSource>();
    // The volume is set before Play because Play records it.
    source->SetVolume(volume);
    // The length is read while this pointer still holds the clip; the next line moves it away.
    float length = clip->Length();
    source->SetClip(std::move(clip));
    source->Play();
    // A little past the end, so that the last frame's mix still finds the source.
    Object::Destroy(object, length + 0.05f);
    return source;
}

bool AudioSource::MixVoice(Voice& voice, bool loop, float gain, float* out, int frames,
                           int channels, int rate) {
    const AudioClip& clip = *voice.clip;
    const int length = clip.Samples();
    const int clipChannels = clip.Channels();
    if (length == 0 || clipChannels == 0) return false;
    const std::vector<float>& data = clip.Data();
    // Clip frames to advance per output frame. A 24000 Hz clip mixed at 48000 Hz steps by 0.5, so
    // each of its frames spans two output frames.
    const double step = static_cast<double>(clip.Frequency()) / rate;
    const float g = gain * voice.scale;
    for (int i = 0; i < frames; ++i) {
        if (voice.position >= length) {
            if (!loop) return false;
            // The overshoot is kept so that loops do not drift: with a length of 100, position
            // 100.5 becomes 0.5.
            voice.position = std::fmod(voice.position, static_cast<double>(length));
        }
        // Linear interpolation between neighbouring frames; the last frame of a looping clip
        // leads into the first.
        auto at = static_cast<int>(voice.position);
        // Position 10.25 takes 0.75 of frame 10 and 0.25 of frame 11. At the end of a clip that
        // does not loop, the last frame is its own neighbour.
        double frac = voice.position - at;
        int next = at + 1 < length ? at + 1 : (loop ? 0 : at);
        for (int c = 0; c < channels; ++c) {
            // A mono clip feeds every output channel, while clip channels beyond the output's
            // count are left out.
            int cc = std::min(c, clipChannels - 1);
            float a = data[static_cast<std::size_t>(at) * clipChannels + cc];
            float b = data[static_cast<std::size_t>(next) * clipChannels + cc];
            out[static_cast<std::size_t>(i) * channels + c] +=
                g * static_cast<float>(a + (b - a) * frac);
        }
        voice.position += step;
    }
    // Catches a voice that ends exactly with this block, so that it is reported now and not one
    // mix later.
    if (!loop && voice.position >= length) return false;
    return true;
}

void AudioSource::MixInto(float* out, int frames, int channels, int rate) {
    if (!(playing_ && !paused_ && main_.clip) && oneShots_.empty()) return;
    // A muted source is still mixed, at zero gain, so its voices move on and end on time.
    float gain = mute_ ? 0.0f : volume_;
    if (group_) gain *= group_->Gain();
    if (playing_ && !paused_ && main_.clip) {
        if (!MixVoice(main_, loop_, gain, out, frames, channels, rate)) {
            playing_ = false;
            main_.position = 0;
        }
    }
    // The predicate does the mixing as well as the test; it runs once for each one-shot.
    std::erase_if(oneShots_,
                  [&](Voice& v) { return !MixVoice(v, false, gain, out, frames, channels, rate); });
}

void AudioSource::Register() {
    if (system_ || !Engine::TryCurrent()) return;
    system_ = &AudioSystem::Current();
    system_->Add(this);
}

void AudioSource::Unregister() {
    if (!system_) return;
    // Leaves the system that was joined, without asking for the current one, so it works when no
    // engine is current.
    system_->Remove(this);
    system_ = nullptr;
}

void AudioSource::OnEnable() {
    Register();
}

void AudioSource::OnDisable() {
    // Disabling also drops the one-shots and rewinds the clip, so enabling again does not resume
    // them.
    Unregister();
    Stop();
}

void AudioSource::OnDestroy() {
    Unregister();
}

}  // namespace corvanta::platform::engine
