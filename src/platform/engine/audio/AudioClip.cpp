/*
 * Makes clips of interleaved float samples from three sources: any format libsndfile can read, a
 * WAV parser written out here, or silence of a given length. Each checks channel count and sample
 * rate against the class limits before filling the clip. The libsndfile path reads the caller's
 * bytes through callbacks over a memory cursor, while the WAV path walks the chunks itself and
 * scales each sample by its bit depth. Samples can then be copied out or overwritten in place, but
 * those calls never change a clip's length.
 */
#include "platform/engine/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace corvanta::platform::engine {
namespace {

// Assembles the value byte by byte in WAV's little-endian order, so neither the host's byte order
// nor the alignment of `p` matters.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The result is always false; FromWav drops it with the comma operator and returns null in the
// same statement.
bool Fail(std::string* error, const char* why) {
    if (error) *error = std::string("not a playable WAV file: ") + why;
    return false;
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// libsndfile reads the bytes in memory through these.
struct MemoryFile {
    // A view, not a copy: the caller's bytes must stay alive while the file is open. `pos` stays
    // between 0 and the size, which MemRead relies on.
    std::span<const std::uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t MemLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(m->bytes.size());
    sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? size : 0;
    sf_count_t to = base + offset;
    // Seeking exactly to the end is allowed; a target outside the bytes leaves `pos` where it was.
    if (to < 0 || to > size) return -1;
    m->pos = to;
    return to;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t left = static_cast<sf_count_t>(m->bytes.size()) - m->pos;
    // Cuts the request to what is left: with 10 bytes, `pos` 8 and a count of 4, two bytes are
    // copied and the next read gives 0.
    sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}
// Fills the write slot of SF_VIRTUAL_IO; Decode opens files for reading only.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t MemTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
        if (error) *error = "not a playable audio file: " + why;
        return nullptr;
    };
    if (bytes.empty()) return fail("no data");
    MemoryFile memory{bytes};
    // The callbacks must stand in the order of the struct's fields: length, seek, read, write,
    // tell.
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) return fail(sf_strerror(nullptr));
    // Closes the file on every return below. It is declared after `memory`, so it is destroyed
    // first and the callbacks still have their cursor during the close.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.channels < 1 || info.channels > kMaxChannels) return fail("bad channel count");
    if (info.samplerate < 1 || info.samplerate > kMaxFrequency) return fail("bad sample rate");
    auto clip = std::make_shared<AudioClip>();
    clip->SetName(std::move(name));
    clip->channels_ = info.channels;
    clip->frequency_ = info.samplerate;
    // The frame count in the header is a hint only (streams may not know it); read to the end.
    const auto channels = static_cast<std::size_t>(info.channels);
    constexpr sf_count_t kChunkFrames = 4096;
    std::vector<float>& data = clip->data_;
    for (;;) {
        std::size_t at = data.size();
        // Grows by a full chunk, then trims to what arrived. A stereo sound of 10000 frames comes
        // in as 4096, 4096 and 1808 frames, leaving 20000 floats; the short third read ends the
        // loop.
        data.resize(at + kChunkFrames * channels);
        sf_count_t got = sf_readf_float(file, data.data() + at, kChunkFrames);
        data.resize(at + static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels);
        // Checked after each chunk, so a long sound is given up at most one chunk past the limit.
        if (data.size() > kMaxDecodedSamples) return fail("longer than the largest clip");
        if (got < kChunkFrames) break;
    }
    // A decoding error fails the call only if nothing was read; otherwise the samples before it
    // make the clip.
    if (sf_error(file) != SF_ERR_NO_ERROR && data.empty()) return fail(sf_strerror(file));
    if (data.empty()) return fail("no sound in it");
    data.shrink_to_fit();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels,
                                             int frequency) {
    if (lengthSamples < 0 || channels < 1 || channels > kMaxChannels || frequency < 1 ||
        frequency > kMaxFrequency)
        return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->SetName(std::move(name));
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // Both factors are widened before multiplying, so the product is not formed in int. 48000
    // stereo frames give 96000 zeros, and a length of 0 gives a valid empty clip.
    clip->data_.assign(static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels),
                       0.0f);
    return clip;
}

// Walks the chunks up to the first data chunk, then checks the format and converts. The format
// chunk must come before the data, since the walk stops there.
std::shared_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const std::uint8_t> b,
                                              std::string* error) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return Fail(error, "no RIFF/WAVE header"), nullptr;
    std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    // Chunks are read within the buffer only; sizes that run past it are cut (a file truncated
    // in its data chunk keeps the whole frames it has).
    while (pos + 8 <= b.size()) {
        const std::uint8_t* chunk = b.data() + pos;
        std::size_t size = U32(chunk + 4);
        // Cannot wrap below zero, because the loop condition guarantees the 8 header bytes.
        std::size_t avail = b.size() - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) return Fail(error, "short format chunk"), nullptr;
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            blockAlign = U16(chunk + 20);
            bits = U16(chunk + 22);
            if (format == kFormatExtensible) {
                if (size < 40 || avail < 40) return Fail(error, "short extensible format"), nullptr;
                format = U16(chunk + 8 + 24);  // first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = std::min(size, avail);
            break;
        }
        if (size > avail) break;
        // Chunks are padded to an even length, and the size field leaves the pad byte out: a size
        // of 5 moves on by 14.
        pos += 8 + size + (size & 1);
    }
    if (!haveFormat) return Fail(error, "no format chunk"), nullptr;
    if (!data) return Fail(error, "no data chunk"), nullptr;
    if (channels < 1 || channels > kMaxChannels) return Fail(error, "bad channel count"), nullptr;
    if (rate < 1 || rate > static_cast<std::uint32_t>(kMaxFrequency))
        return Fail(error, "bad sample rate"), nullptr;
    bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool flt = format == kFormatFloat && bits == 32;
    if (!pcm && !flt) return Fail(error, "unsupported sample format"), nullptr;
    std::size_t bytesPerSample = bits / 8;
    // Samples must be packed without padding: 24-bit stereo needs a block of 6, so one of 8 is
    // refused. This also rules out a zero `blockAlign` for the division below.
    if (blockAlign != bytesPerSample * channels) return Fail(error, "bad block size"), nullptr;

    auto clip = std::make_shared<AudioClip>();
    clip->SetName(std::move(name));
    clip->channels_ = channels;
    clip->frequency_ = static_cast<int>(rate);
    // A partial last frame is dropped: 4410 bytes of 16-bit stereo, at 4 bytes a frame, give 1102
    // frames and leave 2 bytes unused.
    std::size_t frames = dataSize / blockAlign;
    std::size_t count = frames * channels;
    clip->data_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = data + i * bytesPerSample;
        float v = 0;
        if (flt) {
            std::uint32_t u = U32(s);
            // Copies the bit pattern, not the numeric value. Float samples are not clamped.
            std::memcpy(&v, &u, sizeof v);
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255
            // becomes 0.9921875.
            v = (static_cast<int>(s[0]) - 128) / 128.0f;
        } else if (bits == 16) {
            v = static_cast<std::int16_t>(U16(s)) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes go into the top of the word so that the shift back down carries the
            // sign: FF FF FF becomes 0xFFFFFF00 and then -1.
            std::int32_t x =
                static_cast<std::int32_t>((std::uint32_t{s[0]} << 8) | (std::uint32_t{s[1]} << 16) |
                                          (std::uint32_t{s[2]} << 24)) >>
                8;
            v = x / 8388608.0f;
        } else {
            // Divides as double, since a float cannot hold every 32-bit integer.
            v = static_cast<float>(static_cast<std::int32_t>(U32(s)) / 2147483648.0);
        }
        clip->data_[i] = v;
    }
    return clip;
}

bool AudioClip::GetData(std::vector<float>& data, int offsetSamples) const {
    if (offsetSamples < 0) return false;
    // The offset counts frames but the vector counts samples: in stereo, offset 10 with 6 values
    // reads samples 20 to 25. On false, `data` is left as it was.
    std::size_t start = static_cast<std::size_t>(offsetSamples) * channels_;
    if (start + data.size() > data_.size()) return false;
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(start),
              data_.begin() + static_cast<std::ptrdiff_t>(start + data.size()), data.begin());
    return true;
}

bool AudioClip::SetData(const std::vector<float>& data, int offsetSamples) {
    if (offsetSamples < 0) return false;
    std::size_t start = static_cast<std::size_t>(offsetSamples) * channels_;
    // The whole block must fit; otherwise nothing is written.
    if (start + data.size() > data_.size()) return false;
    std::copy(data.begin(), data.end(), data_.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

}  // namespace corvanta::platform::engine
