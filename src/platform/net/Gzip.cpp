#include "platform/net/Gzip.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "platform/net/GzipInflater.h"

namespace corvanta::platform::net {
namespace {

// 10-byte header and 8-byte trailer: nothing shorter can be a gzip member.
constexpr std::size_t kMinGzipSize = 18;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// libdeflate objects are not thread-safe but cheap to keep; one per thread avoids both a lock
// and an allocation per body.
libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d;
    if (!d) {
        d.reset(libdeflate_alloc_decompressor());
        if (!d) throw std::bad_alloc();
    }
    return d.get();
}

libdeflate_compressor* ThreadCompressor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 13> c;
    auto& slot = c[static_cast<std::size_t>(level)];
    if (!slot) {
        slot.reset(libdeflate_alloc_compressor(level));
        if (!slot) throw std::bad_alloc();
    }
    return slot.get();
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether the one-call inflate may decide about this member. That decoder turns some invalid
// streams into valid ones (the reserved length symbols 286 and 287, distance codes 30 and 31
// of fixed-code blocks; code tables declaring more symbols than exist; a wrong header
// checksum), which the streaming inflater refuses. Both must agree on what a valid stream is, so
// the one-call path is taken only when the member is a single final block that cannot hold any of
// these: stored, or with its own codes declaring at most 286 length and 30 distance symbols.
bool OneCallCanDecide(std::span<const std::uint8_t> gz) {
    constexpr std::uint8_t kExtra = 4, kName = 8, kComment = 16, kHeaderCrc = 2, kReserved = 0xe0;
    if (gz.size() < 10 || gz[2] != 8) return false;
    const std::uint8_t flags = gz[3];
    // The one-call decoder skips a header checksum without checking it, and reserved flags
    // are for the streaming inflater to refuse.
    if (flags & (kHeaderCrc | kReserved)) return false;
    std::size_t at = 10;
    if (flags & kExtra) {
        if (gz.size() < at + 2) return false;
        at += 2 + (static_cast<std::size_t>(gz[at]) | static_cast<std::size_t>(gz[at + 1]) << 8);
    }
    for (std::uint8_t text : {kName, kComment}) {
        if (!(flags & text)) continue;
        while (at < gz.size() && gz[at] != 0) ++at;
        ++at;
    }
    if (gz.size() < at + 2) return false;
    const std::uint32_t bits = static_cast<std::uint32_t>(gz[at]) | gz[at + 1] << 8;
    const bool final = bits & 1;
    const std::uint32_t type = (bits >> 1) & 3;
    if (!final) return false;
    if (type == 0) return true;
    if (type != 2) return false;
    const std::uint32_t lengthSymbols = 257 + ((bits >> 3) & 31);
    const std::uint32_t distanceSymbols = 1 + ((bits >> 8) & 31);
    return lengthSymbols <= 286 && distanceSymbols <= 30;
}

}  // namespace

std::vector<std::uint8_t> Gzip::Compress(std::span<const std::uint8_t> data, int level) {
    level = std::clamp(level, 0, 12);
    libdeflate_compressor* c = ThreadCompressor(level);
    std::vector<std::uint8_t> out(libdeflate_gzip_compress_bound(c, data.size()));
    const std::size_t n =
        libdeflate_gzip_compress(c, data.data(), data.size(), out.data(), out.size());
    // The bound is an upper limit by contract, so 0 ("did not fit") cannot happen.
    out.resize(n);
    return out;
}

bool Gzip::Inflate(std::span<const std::uint8_t> gz, std::size_t maxOutput,
                   std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    if (gz.empty()) {
        error = "empty body is not a gzip stream";
        return false;
    }
    if (!HasGzipMagic(gz)) {
        error = "not a gzip stream (bad magic number)";
        return false;
    }
    if (gz.size() < kMinGzipSize) {
        error = "gzip stream is truncated (" + std::to_string(gz.size()) + " bytes)";
        return false;
    }

    // The trailer's ISIZE lets us inflate in one call into a buffer of the final size. It is
    // only a claim of the sender, so it sizes the buffer only when it is within the caller's
    // limit and within what DEFLATE can physically expand to; libdeflate then checks it
    // against the real output (and the CRC) and refuses on any mismatch.
    const std::size_t isize = ReadLe32(gz.data() + gz.size() - 4);
    const bool plausible =
        isize <= maxOutput && isize / kMaxDeflateRatio <= gz.size() && OneCallCanDecide(gz);
    if (plausible) {
        std::uint8_t dummy = 0;
        out.resize(isize);
        std::size_t inUsed = 0;
        const libdeflate_result r =
            libdeflate_gzip_decompress_ex(ThreadDecompressor(), gz.data(), gz.size(),
                                          isize ? out.data() : &dummy, isize, &inUsed, nullptr);
        if (r == LIBDEFLATE_SUCCESS && inUsed == gz.size()) return true;
        // Otherwise: several members (ISIZE is the last one's), a lying ISIZE, or damage.
        // The streaming pass below gives the exact verdict and a precise message.
        out.clear();
    }

    GzipInflater inflater(maxOutput);
    if (!inflater.Feed(gz, out) || !inflater.Finish()) {
        error = inflater.error();
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    return true;
}

}  // namespace corvanta::platform::net
