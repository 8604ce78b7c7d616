// A sound held in memory as interleaved float samples (-1..1): decoded from WAV, OGG, FLAC or
// MP3 files in bundles and built-in resources, or made by code. Audio sources play clips.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

class AudioClip final : public Asset {
  public:
    static constexpr const char* kTypeName = "AudioClip";
    const char* TypeName() const override { return kTypeName; }
    static constexpr int kMaxChannels = 16;
    static constexpr int kMaxFrequency = 768000;
    // The most samples (frames × channels) a decoded file may hold: 64 Mi floats, 256 MB,
    // about eleven minutes of 48 kHz stereo.
    static constexpr std::size_t kMaxDecodedSamples = std::size_t{64} << 20;

    // A silent clip; null when a value is out of range.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels,
                                             int frequency);
    // Decodes a RIFF/WAVE file: PCM 8, 16, 24 or 32 bit, or 32-bit float, plain or extensible.
    // Null (and `error`) for anything else or for a truncated file.
    static std::shared_ptr<AudioClip> FromWav(std::string name, std::span<const std::uint8_t> bytes,
                                              std::string* error = nullptr);

    // Decodes any file libsndfile reads: WAV, OGG Vorbis, Opus, FLAC, MP3 and more. Null (and
    // `error`) for bytes it cannot decode, or a sound longer than kMaxDecodedSamples.
    static std::shared_ptr<AudioClip> Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);

    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    // Sample frames (samples per channel).
    int Samples() const { return channels_ > 0 ? static_cast<int>(data_.size()) / channels_ : 0; }
    float Length() const {
        return frequency_ > 0 ? static_cast<float>(Samples()) / static_cast<float>(frequency_)
                              : 0.0f;
    }
    // Interleaved samples.
    const std::vector<float>& Data() const { return data_; }
    // Copies data.size() interleaved samples starting at frame `offsetSamples`; false when that
    // runs past the end.
    bool GetData(std::vector<float>& data, int offsetSamples) const;
    bool SetData(const std::vector<float>& data, int offsetSamples);

  private:
    int channels_ = 0;
    int frequency_ = 0;
    std::vector<float> data_;
};

}  // namespace corvanta::platform::engine
