// The engine's audio: at the end of each frame it mixes every enabled audio source for the
// frame's (unscaled) time at a fixed output rate and hands the mix to its sinks — a sound device,
// a WAV file, or none (headless: sources still keep time). It also keeps a short record of what
// started playing, for diagnostics and tests.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/EngineSystem.h"

namespace corvanta::platform::engine {

class AudioSource;

// Where the mix goes. Write is called on the main thread with interleaved samples in -1..1.
class AudioSink {
  public:
    virtual ~AudioSink() = default;
    virtual void Write(const float* samples, int frames, int channels, int rate) = 0;
};

class AudioSystem final : public EngineSystem {
  public:
    static constexpr FramePhase kPhase = FramePhase::FrameEnd;
    static constexpr int kOrder = system_order::kDefault;
    static constexpr int kOutputRate = 48000;
    static constexpr int kOutputChannels = 2;
    // The record keeps the latest this many starts.
    static constexpr std::size_t kMaxRecords = 256;

    struct PlayRecord {
        std::string clip;
        double time = 0;    // game time when it started
        float volume = 0;   // the source's volume × the one-shot's scale
        std::string group;  // the mixer group's path, or ""
        bool oneShot = false;
    };

    AudioSystem() = default;
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // The current engine's audio system.
    static AudioSystem& Current();

    void RunPhase(FramePhase phase) override;
    // Mixes `frames` frames now and writes them to the sinks.
    void Mix(int frames);

    void AddSink(std::shared_ptr<AudioSink> sink);
    void RemoveSink(const std::shared_ptr<AudioSink>& sink);
    void ClearSinks() { sinks_.clear(); }
    std::size_t SinkCount() const { return sinks_.size(); }

    const std::deque<PlayRecord>& Played() const { return played_; }
    void Record(PlayRecord record);
    std::int64_t FramesMixed() const { return framesMixed_; }
    std::size_t SourceCount() const { return sources_.size(); }

  private:
    friend class AudioSource;
    void Add(AudioSource* source);
    void Remove(AudioSource* source);

    std::vector<AudioSource*> sources_;  // enabled sources; each removes itself
    std::vector<std::shared_ptr<AudioSink>> sinks_;
    std::vector<float> buffer_;
    std::deque<PlayRecord> played_;
    double pendingFrames_ = 0;
    std::int64_t framesMixed_ = 0;
};

// Writes the mix to a 16-bit PCM WAV file; the header is kept valid after every write, so a run
// that is cut short still leaves a readable file.
class WavFileSink final : public AudioSink {
  public:
    // Null, with `error`, when the file cannot be created.
    static std::shared_ptr<WavFileSink> Open(const std::string& path, int rate, int channels,
                                             std::string& error);
    ~WavFileSink() override;
    void Write(const float* samples, int frames, int channels, int rate) override;
    std::int64_t FramesWritten() const { return written_; }

  private:
    void* file_ = nullptr;  // SNDFILE*
    int channels_ = 0;
    std::int64_t written_ = 0;
};

// Plays the mix on the default sound device through SDL. At most kMaxQueuedSeconds wait in the
// device's queue; a mix that runs ahead of the device (fixed steps faster than real time) drops
// what does not fit rather than growing without bound.
class SdlAudioSink final : public AudioSink {
  public:
    static constexpr double kMaxQueuedSeconds = 0.5;
    // Null, with `error`, when SDL has no audio device here.
    static std::shared_ptr<SdlAudioSink> Open(int rate, int channels, std::string& error);
    ~SdlAudioSink() override;
    void Write(const float* samples, int frames, int channels, int rate) override;

  private:
    std::uint32_t device_ = 0;
};

}  // namespace corvanta::platform::engine
