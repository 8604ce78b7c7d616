#include "platform/net/GzipInflater.h"

#include <zlib.h>

#include <algorithm>

namespace corvanta::platform::net {
namespace {

constexpr std::size_t kMinChunk = 16 * 1024;
constexpr std::size_t kMaxChunk = 4 * 1024 * 1024;
// zlib: 15-bit window, +16 = expect a gzip wrapper (and check its CRC-32 and length).
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

struct GzipInflater::Stream {
    z_stream z{};
    bool initialised = false;
    ~Stream() {
        if (initialised) inflateEnd(&z);
    }
};

GzipInflater::GzipInflater(std::size_t maxOutput)
    : stream_(std::make_unique<Stream>()), maxOutput_(maxOutput) {
    if (inflateInit2(&stream_->z, kGzipWindowBits) != Z_OK) {
        Fail("cannot start gzip inflate (out of memory)");
        return;
    }
    stream_->initialised = true;
}

GzipInflater::~GzipInflater() = default;

bool GzipInflater::Fail(std::string message) {
    failed_ = true;
    error_ = std::move(message);
    return false;
}

bool GzipInflater::Feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    if (failed_) return false;
    if (in.empty()) return true;
    z_stream& z = stream_->z;
    // zlib takes a non-const pointer but never writes through next_in.
    z.next_in = const_cast<Bytef*>(in.data());
    std::size_t inLeft = in.size();
    std::size_t chunk = std::clamp(in.size() * 4, kMinChunk, kMaxChunk);

    for (;;) {
        // avail_in is 32-bit; hand zlib the input in slices.
        if (z.avail_in == 0 && inLeft > 0) {
            const std::size_t slice = std::min<std::size_t>(inLeft, 1u << 30);
            z.avail_in = static_cast<uInt>(slice);
            inLeft -= slice;
        }
        if (z.avail_in == 0) return true;
        if (atMemberEnd_) {
            // More bytes after a complete member: they must be another member.
            inflateReset(&z);
            atMemberEnd_ = false;
        }
        started_ = true;

        // One byte beyond the limit is room enough to see that the limit is exceeded.
        const std::size_t left = maxOutput_ - totalOut_;
        const std::size_t want = left >= chunk ? chunk : left + 1;
        const std::size_t old = out.size();
        out.resize(old + want);
        z.next_out = out.data() + old;
        z.avail_out = static_cast<uInt>(want);
        const uInt inBefore = z.avail_in;
        const int ret = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = want - z.avail_out;
        out.resize(old + produced);
        totalOut_ += produced;
        if (totalOut_ > maxOutput_) {
            return Fail("inflated body exceeds the limit of " + std::to_string(maxOutput_) +
                        " bytes");
        }
        switch (ret) {
            case Z_STREAM_END:
                atMemberEnd_ = true;
                break;
            case Z_OK:
            case Z_BUF_ERROR:  // no progress possible: more input is needed
                if (produced == 0 && z.avail_in == inBefore && z.avail_in > 0) {
                    return Fail("gzip inflate made no progress");  // never spin
                }
                if (z.avail_out == 0) chunk = std::min(chunk * 2, kMaxChunk);
                break;
            case Z_MEM_ERROR:
                return Fail("gzip inflate ran out of memory");
            default: {
                const std::string what = z.msg ? z.msg : "invalid data";
                return Fail("corrupt gzip data: " + what);
            }
        }
    }
}

bool GzipInflater::Finish() {
    if (failed_) return false;
    if (!started_) return Fail("empty body is not a gzip stream");
    if (!atMemberEnd_) return Fail("gzip stream is truncated");
    return true;
}

}  // namespace corvanta::platform::net
