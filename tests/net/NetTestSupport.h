// Helpers for the connection tests: server packets built by hand, a bus listener that records
// what the main thread is given, and waiting loops that deliver the out direction meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/Event.h"
#include "platform/net/Gzip.h"

namespace corvanta::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A packet as the server sends it: 12-byte big-endian header, then the body.
inline Bytes ServerPacket(std::uint16_t eventId, std::int32_t callId, const Bytes& body,
                          bool zip = false, std::optional<std::int32_t> announcedLength = {}) {
    const Bytes wire = zip ? platform::net::Gzip::Compress(body) : body;
    const auto length = static_cast<std::uint32_t>(
        announcedLength.value_or(static_cast<std::int32_t>(wire.size())));
    Bytes p;
    for (int i = 3; i >= 0; --i) p.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    p.push_back(0);
    p.push_back(zip ? 1 : 0);
    p.push_back(static_cast<std::uint8_t>(eventId >> 8));
    p.push_back(static_cast<std::uint8_t>(eventId));
    const auto call = static_cast<std::uint32_t>(callId);
    for (int i = 3; i >= 0; --i) p.push_back(static_cast<std::uint8_t>(call >> (8 * i)));
    p.insert(p.end(), wire.begin(), wire.end());
    return p;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What "onEventBackFromServer" and "onConnectStatus" handed to the main thread, as text:
// "packet <event> <call> <body>" and "status <true|false>".
class BusRecorder : public EventListener {
  public:
    BusRecorder() {
        Event::registerOut("onConnectStatus", this, "onConnectStatus");
        Event::registerOut("onEventBackFromServer", this, "onEventBackFromServer");
    }

    EventHandler FindEventHandler(std::string_view name) override {
        if (name == "onConnectStatus") {
            return [this](const EventArgs& a) {
                seen.push_back(std::string("status ") + (EventArgBool(a, 0) ? "true" : "false"));
                threads.push_back(std::this_thread::get_id());
            };
        }
        if (name == "onEventBackFromServer") {
            return [this](const EventArgs& a) {
                seen.push_back("packet " + std::to_string(EventArgInt(a, 0)) + " " +
                               std::to_string(EventArgInt(a, 1)) + " " + EventArgString(a, 2));
                threads.push_back(std::this_thread::get_id());
            };
        }
        return {};
    }
    std::string EventListenerText() const override { return "BusRecorder"; }

    std::size_t Count(std::string_view entry) const {
        std::size_t n = 0;
        for (const auto& s : seen) n += s == entry;
        return n;
    }

    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
};

// Delivers the out direction (as the fixed step would) until the condition holds.
template <class F>
bool PumpUntil(F&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Event::processOutEvents();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits without delivering anything.
template <class F>
bool WaitUntil(F&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace corvanta::test
