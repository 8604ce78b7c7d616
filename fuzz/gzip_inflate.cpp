// Gzip bodies as the server may send them: the one-call and the streaming inflate must agree on
// every input, stay within the output cap, and give back exactly what a round trip put in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/net/Gzip.h"
#include "platform/net/GzipInflater.h"

using corvanta::platform::net::Gzip;
using corvanta::platform::net::GzipInflater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the cap (so small caps are met often), the rest is the body.
    const std::size_t cap = std::size_t{1} << (data[0] % 21);
    const std::span<const std::uint8_t> body(data + 1, size - 1);

    std::vector<std::uint8_t> whole;
    std::string error;
    const bool ok = Gzip::Inflate(body, cap, whole, error);
    if (ok && whole.size() > cap) std::abort();
    if (!ok && (error.empty() || !whole.empty())) std::abort();

    // The streaming inflater, fed in two pieces, decides the same.
    GzipInflater streaming(cap);
    std::vector<std::uint8_t> streamed;
    const std::size_t split = body.empty() ? 0 : data[0] % body.size();
    if (body.empty()) return 0;
    const bool streamOk = streaming.Feed(body.first(split), streamed) &&
                          streaming.Feed(body.subspan(split), streamed) && streaming.Finish();
    if (streamOk != ok || (ok && streamed != whole)) std::abort();

    // Whatever came out goes back in unchanged.
    if (ok) {
        std::vector<std::uint8_t> again;
        if (!Gzip::Inflate(Gzip::Compress(whole), cap, again, error) || again != whole)
            std::abort();
    }
    return 0;
}
