// Inflating gzip response bodies: our whole-body path against zlib used the same way (one
// stream kept across bodies, the output sized from the gzip trailer and filled in one call), on
// JSON-like bodies of 1 KiB, 16 KiB and 256 KiB compressed the way a server would (zlib,
// level 6). The ratio to quote is the median of paired repetitions: scripts/bench-ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/Gzip.h"

namespace {

using corvanta::platform::net::Gzip;

// Deterministic text with the shape of a game server's answers: repeated keys, varying
// numbers, some names.
std::vector<std::uint8_t> JsonLike(std::size_t size) {
    static const char* const kinds[] = {"farm", "barracks", "harbor", "market", "tower", "mine"};
    static const char* const states[] = {"idle", "building", "upgrading", "producing"};
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    std::string s = "{\"code\":0,\"serverTime\":1700000000123,\"buildings\":[";
    for (int i = 0; s.size() < size; ++i) {
        s += "{\"id\":" + std::to_string(100000 + next() % 900000) + ",\"kind\":\"" +
             kinds[next() % 6] + "\",\"level\":" + std::to_string(1 + next() % 30) +
             ",\"pos\":{\"x\":" + std::to_string(next() % 512) +
             ",\"y\":" + std::to_string(next() % 512) + "},\"state\":\"" + states[next() % 4] +
             "\",\"finishAt\":" + std::to_string(1700000000000ull + next()) +
             ",\"hp\":" + std::to_string(next() % 10000) + "},";
    }
    s.resize(size);
    return {s.begin(), s.end()};
}

std::vector<std::uint8_t> ZlibGzip(const std::vector<std::uint8_t>& data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::vector<std::uint8_t> out(deflateBound(&z, data.size()) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

const std::vector<std::uint8_t>& Body(std::size_t size) {
    static std::map<std::size_t, std::vector<std::uint8_t>> bodies;
    auto& body = bodies[size];
    if (body.empty()) body = ZlibGzip(JsonLike(size));
    return body;
}

// zlib at its best on whole bodies: the stream is reset rather than set up again, and the
// trailer's ISIZE sizes the output, which one inflate call fills.
class ZlibInflater {
  public:
    ZlibInflater() {
        if (inflateInit2(&z_, 31) != Z_OK) throw std::runtime_error("inflateInit2");
    }
    ~ZlibInflater() { inflateEnd(&z_); }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    bool Inflate(const std::vector<std::uint8_t>& gz, std::vector<std::uint8_t>& out) {
        if (gz.size() < 18 || inflateReset(&z_) != Z_OK) return false;
        const std::uint8_t* t = gz.data() + gz.size() - 4;
        const std::size_t isize = static_cast<std::size_t>(t[0]) | std::size_t{t[1]} << 8 |
                                  std::size_t{t[2]} << 16 | std::size_t{t[3]} << 24;
        out.resize(isize);
        z_.next_in = const_cast<Bytef*>(gz.data());
        z_.avail_in = static_cast<uInt>(gz.size());
        z_.next_out = out.data();
        z_.avail_out = static_cast<uInt>(out.size());
        return inflate(&z_, Z_FINISH) == Z_STREAM_END && z_.total_out == isize;
    }

  private:
    z_stream z_{};
};

void BM_InflateOurs(benchmark::State& state) {
    const auto& gz = Body(static_cast<std::size_t>(state.range(0)));
    std::string error;
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        if (!Gzip::Inflate(gz, out, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["compression"] =
        static_cast<double>(state.range(0)) / static_cast<double>(gz.size());
}

void BM_InflateZlib(benchmark::State& state) {
    const auto& gz = Body(static_cast<std::size_t>(state.range(0)));
    ZlibInflater zlib;
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        if (!zlib.Inflate(gz, out)) state.SkipWithError("zlib inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_InflateOurs)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);
BENCHMARK(BM_InflateZlib)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);

}  // namespace
