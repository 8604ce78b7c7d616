// Sounds for audio tests, encoded by libsndfile into real files of each format, and a sink that
// keeps what the mixer wrote.
#pragma once

#include <sndfile.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/audio/AudioSystem.h"

namespace corvanta::test {

// Interleaved frames of a sine of `hz` at `amplitude` (every channel the same).
inline std::vector<float> Sine(int frames, int channels, int rate, double hz, float amplitude) {
    std::vector<float> s(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<std::size_t>(i) * channels + c] =
                amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    return s;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a file in `format` (SF_FORMAT_*) holding the samples; empty on failure.
inline std::vector<std::uint8_t> Encode(const std::vector<float>& samples, int channels, int rate,
                                        int format) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("corvanta-audio-" + std::to_string(::getpid()) + "-" + std::to_string(format) + ".snd");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

inline double Rms(const float* s, std::size_t n, std::size_t stride = 1) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += stride, ++count) sum += double{s[i]} * s[i];
    return count ? std::sqrt(sum / count) : 0.0;
}

class CaptureSink final : public platform::engine::AudioSink {
  public:
    void Write(const float* samples, int frames, int channels, int) override {
        data.insert(data.end(), samples, samples + static_cast<std::size_t>(frames) * channels);
    }
    std::size_t Frames() const { return data.size() / 2; }
    // The left channel of frames [from, to).
    std::vector<float> Left(std::size_t from, std::size_t to) const {
        std::vector<float> out;
        for (std::size_t i = from; i < to && i * 2 < data.size(); ++i) out.push_back(data[i * 2]);
        return out;
    }
    std::vector<float> data;
};

}  // namespace corvanta::test
