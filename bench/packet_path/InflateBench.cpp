// Inflating gzip response bodies: our whole-body path against the plain zlib streaming loop
// (16 KiB output chunks appended to a vector), on JSON-like bodies of 1 KiB, 16 KiB and
// 256 KiB compressed the way a server would (zlib, level 6).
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

// The straightforward way: one z_stream per body, a fixed 16 KiB chunk, append each chunk.
bool ZlibStreamInflate(const std::vector<std::uint8_t>& gz, std::vector<std::uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, 31) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(gz.data());
    z.avail_in = static_cast<uInt>(gz.size());
    unsigned char chunk[16384];
    int ret;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        ret = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (ret == Z_OK);
    inflateEnd(&z);
    return ret == Z_STREAM_END;
}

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

void BM_InflateZlibStream(benchmark::State& state) {
    const auto& gz = Body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        if (!ZlibStreamInflate(gz, out)) state.SkipWithError("zlib inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_InflateOurs)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);
BENCHMARK(BM_InflateZlibStream)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);

}  // namespace
