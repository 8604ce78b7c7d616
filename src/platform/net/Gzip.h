// Gzip (RFC 1952) bodies in memory: compress a buffer into one gzip member, and inflate a
// received body in one call when its size trailer can be trusted, with a bounded streaming
// fallback when it cannot. Every inflate is capped so a hostile body cannot exhaust memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvanta::platform::net {

// Largest inflated body accepted unless the caller names another limit.
inline constexpr std::size_t kDefaultMaxInflatedBytes = 64u * 1024u * 1024u;
// Compression level used when none is given (the usual zlib default).
inline constexpr int kDefaultGzipLevel = 6;
// DEFLATE cannot expand data by more than about 1032:1, so a size trailer claiming more than
// this multiple of the compressed size is a lie and is not used to size the output buffer.
inline constexpr std::size_t kMaxDeflateRatio = 1032;

class Gzip {
  public:
    // One gzip member holding `data`. Levels run from 0 (stored) to 12 (slowest, smallest);
    // values outside are clamped. The header carries no file name and a zero time stamp, so
    // the same input always gives the same bytes.
    static std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data,
                                              int level = kDefaultGzipLevel);

    // Inflates a whole gzip body (one member or several concatenated) into `out`, which is
    // replaced. Fails with a readable `error` on a bad header, corrupt or truncated data, a
    // checksum or length mismatch, data after the last member, or an inflated size above
    // `maxOutput`; memory use never goes beyond about `maxOutput`.
    static bool Inflate(std::span<const std::uint8_t> gz, std::size_t maxOutput,
                        std::vector<std::uint8_t>& out, std::string& error);
    static bool Inflate(std::span<const std::uint8_t> gz, std::vector<std::uint8_t>& out,
                        std::string& error) {
        return Inflate(gz, kDefaultMaxInflatedBytes, out, error);
    }

    // True when the bytes start with the gzip magic number.
    static bool HasGzipMagic(std::span<const std::uint8_t> bytes) {
        return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
    }
};

}  // namespace corvanta::platform::net
