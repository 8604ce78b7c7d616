/*
 * Mixes the registered sources into one float buffer and passes it to the sinks, two of which are
 * implemented here: a WAV file and an SDL device queue. RunPhase turns elapsed time into whole
 * audio frames and calls Mix, which zeroes the buffer, lets the sources add to it, clamps the sum
 * and then writes it out. Sources are held as raw pointers, so both sides keep the link right: a
 * source removes itself, and the system clears the sources' back pointers when it is destroyed.
 * Each sink is opened by a factory that answers null with an error text on failure.
 */
#include "platform/engine/audio/AudioSystem.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/Engine.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::engine {

AudioSystem::~AudioSystem() {
    // A source that outlives the system would otherwise call Remove on a destroyed object when it
    // unregisters.
    for (AudioSource* s : sources_) s->system_ = nullptr;
}

AudioSystem& AudioSystem::Current() {
    return Engine::Current().Service<AudioSystem>();
}

void AudioSystem::RunPhase(FramePhase) {
    // The fraction of a frame is carried over so that sound keeps pace with time. At 144 updates a
    // second each is worth 333.33 frames: 333 are mixed and 0.33 waits for the next.
    pendingFrames_ += static_cast<double>(Time::UnscaledDeltaTime()) * kOutputRate;
    auto frames = static_cast<int>(pendingFrames_);
    if (frames <= 0) return;
    pendingFrames_ -= frames;
    Mix(frames);
}

void AudioSystem::Mix(int frames) {
    if (frames <= 0) return;
    buffer_.assign(static_cast<std::size_t>(frames) * kOutputChannels, 0.0f);
    // A source may stop (and a one-shot object go) while mixing; iterate over a copy.
    std::vector<AudioSource*> sources = sources_;
    // A pointer in the copy may belong to a source removed earlier in this loop. It is compared by
    // address with the live list before it is used; a source added meanwhile waits for the next
    // mix.
    for (AudioSource* s : sources)
        if (std::find(sources_.begin(), sources_.end(), s) != sources_.end())
            s->MixInto(buffer_.data(), frames, kOutputChannels, kOutputRate);
    // Sources are summed without a limit, so two samples of 0.8 and 0.7 give 1.5, which is cut to
    // 1.0 here.
    for (float& v : buffer_) v = std::clamp(v, -1.0f, 1.0f);
    for (const auto& sink : sinks_)
        sink->Write(buffer_.data(), frames, kOutputChannels, kOutputRate);
    framesMixed_ += frames;
}

void AudioSystem::AddSink(std::shared_ptr<AudioSink> sink) {
    // Nulls are kept out because Mix calls each sink without a check.
    if (sink) sinks_.push_back(std::move(sink));
}

void AudioSystem::RemoveSink(const std::shared_ptr<AudioSink>& sink) {
    std::erase(sinks_, sink);
}

void AudioSystem::Record(PlayRecord record) {
    played_.push_back(std::move(record));
    while (played_.size() > kMaxRecords) played_.pop_front();
}

void AudioSystem::Add(AudioSource* source) {
    // A source listed twice would be mixed twice and run at double speed.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void AudioSystem::Remove(AudioSource* source) {
    std::erase(sources_, source);
}

// --- WAV file ---

std::shared_ptr<WavFileSink> WavFileSink::Open(const std::string& path, int rate, int channels,
                                               std::string& error) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        // With no file handle to ask, sf_strerror(nullptr) gives the error of the failed open.
        error = "cannot write the audio file " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // Samples are clipped by the mixer already; scale without libsndfile's normalisation.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    auto sink = std::make_shared<WavFileSink>();
    sink->file_ = file;
    sink->channels_ = channels;
    return sink;
}

WavFileSink::~WavFileSink() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

void WavFileSink::Write(const float* samples, int frames, int channels, int) {
    // The channel count was fixed when the file was opened; a block of another width would be
    // split into frames wrongly, so it is dropped.
    if (!file_ || channels != channels_) return;
    // Adds the number of frames libsndfile reports as written, which can be fewer than were
    // passed.
    written_ += sf_writef_float(static_cast<SNDFILE*>(file_), samples, frames);
}

// --- SDL device ---

namespace {

// Whether this machine may have a sound output at all: a sound card, a sound server's socket,
// or a driver chosen by hand. Without one, SDL's audio drivers would only fill the console with
// their failures.
bool OutputLikely() {
    namespace fs = std::filesystem;
    // The overloads taking an error code make a missing directory count as no sound card instead
    // of throwing.
    std::error_code ec;
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    for (auto it = fs::directory_iterator("/dev/snd", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().starts_with("pcm")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"))
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (fs::exists(fs::path(run) / socket, ec)) return true;
    return false;
}

}  // namespace

std::shared_ptr<SdlAudioSink> SdlAudioSink::Open(int rate, int channels, std::string& error) {
    if (!OutputLikely()) {
        error = "no sound device here";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio output: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    // Native-endian floats match the mixer's buffer. No callback is set, which puts the device in
    // SDL's queue mode, as SDL_QueueAudio needs.
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // The final 0 allows no changes to the requested format. SDL converts to what the hardware
    // wants, so `have` need not be looked at.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        // SDL counts subsystem starts, so each successful SDL_InitSubSystem needs one quit: here
        // on failure, otherwise in the sink's destructor.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused; 0 starts playback.
    SDL_PauseAudioDevice(device, 0);
    auto sink = std::make_shared<SdlAudioSink>();
    sink->device_ = device;
    return sink;
}

SdlAudioSink::~SdlAudioSink() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioSink::Write(const float* samples, int frames, int channels, int rate) {
    if (!device_) return;
    const auto bytesPerFrame = static_cast<Uint32>(sizeof(float) * channels);
    const auto limit = static_cast<Uint32>(kMaxQueuedSeconds * rate) * bytesPerFrame;
    Uint32 queued = SDL_GetQueuedAudioSize(device_);
    // Besides dropping the block when the queue is full, this keeps the unsigned subtraction below
    // from wrapping.
    if (queued >= limit) return;
    // With two channels at 48000 Hz a frame is 8 bytes and the limit 192000 bytes. If 190000 are
    // queued there is room for 250 frames, so a block of 800 loses its last 550.
    Uint32 room = (limit - queued) / bytesPerFrame;
    Uint32 n = std::min(room, static_cast<Uint32>(frames));
    SDL_QueueAudio(device_, samples, n * bytesPerFrame);
}

}  // namespace corvanta::platform::engine
