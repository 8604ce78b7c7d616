// The game server's packet stream: however the bytes are split across reads, the packets cut
// from them, what is left pending and whether the stream breaks must not change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "net/MinaClient.h"

using corvanta::MinaClient;

namespace {

struct Outcome {
    std::vector<std::string> packets;  // header fields and body, as text
    std::vector<std::uint8_t> pending;
    bool ok = true;
    bool operator==(const Outcome&) const = default;
};

Outcome Cut(std::span<const std::uint8_t> stream, std::size_t piece, std::int32_t maxBody) {
    Outcome o;
    auto sink = [&](const MinaClient::PacketHeader& h, std::span<const std::uint8_t> body,
                    std::string&) {
        if (static_cast<std::size_t>(h.bodyLength) != body.size()) std::abort();
        o.packets.push_back(std::to_string(h.eventId) + "/" + std::to_string(h.callId) + "/" +
                            std::to_string(h.zip) + "/" + std::string(body.begin(), body.end()));
        return true;
    };
    std::string failure;
    for (std::size_t at = 0; at < stream.size() && o.ok; at += piece) {
        const std::size_t n = std::min(piece, stream.size() - at);
        o.ok = MinaClient::FramePackets(o.pending, stream.subspan(at, n), maxBody, sink, failure);
        if (!o.ok && failure.empty()) std::abort();
    }
    // Whatever waits is less than one whole packet.
    if (o.ok && o.pending.size() >= MinaClient::packageHeadSize + std::size_t(maxBody))
        std::abort();
    if (!o.ok) o.pending.clear();  // the connection is gone; its leftovers do not matter
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::int32_t maxBody = data[1] % 2 ? 1 << 20 : 64;
    const std::span<const std::uint8_t> stream(data + 2, size - 2);
    const Outcome whole = Cut(stream, stream.size() ? stream.size() : 1, maxBody);
    const Outcome split = Cut(stream, piece, maxBody);
    const Outcome bytes = Cut(stream, 1, maxBody);
    // A stream that breaks does so after the same packets, whatever the split.
    if (!(whole == split) || !(whole == bytes)) std::abort();
    return 0;
}
