// The framework socket's message stream (2-byte little-endian length, then the message with its
// id): splitting the bytes differently must give the same messages, and a broken frame must be
// reported, not read past.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "net/SocketClient.h"

using corvanta::ByteBuffer;
using corvanta::SocketClient;

namespace {

struct Outcome {
    std::vector<std::string> messages;
    std::vector<std::uint8_t> pending;
    bool broken = false;
    bool operator==(const Outcome&) const = default;
};

Outcome Cut(std::span<const std::uint8_t> stream, std::size_t piece) {
    Outcome o;
    auto sink = [&](int id, std::shared_ptr<ByteBuffer> message) {
        if (message->Position() != 2) std::abort();
        const auto bytes = message->ToBytes();
        o.messages.push_back(std::to_string(id) + ":" + std::string(bytes.begin(), bytes.end()));
    };
    for (std::size_t at = 0; at < stream.size() && !o.broken; at += piece) {
        try {
            SocketClient::FrameMessages(
                o.pending, stream.subspan(at, std::min(piece, stream.size() - at)), sink);
        } catch (const std::runtime_error&) {
            o.broken = true;
            o.pending.clear();
        }
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    const Outcome whole = Cut(stream, stream.size() ? stream.size() : 1);
    const Outcome split = Cut(stream, 1 + data[0] % 32);
    if (!(whole == split)) std::abort();
    return 0;
}
