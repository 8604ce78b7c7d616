/*
 * Answers framed binary requests over loopback connections. Serve runs one connection from start
 * to end: it cuts the received stream into requests and passes them to HandleRequest, which
 * unpacks the body, chooses the reply and hands it to Send. Send builds the packet with MakePacket
 * and applies the configured faults. What a connection has to remember sits in its own Session,
 * while the request counter is shared by all connections. A false result from Send or
 * HandleRequest travels back to Serve and ends the connection.
 */
#include "devserver/GameProtocolServer.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/engine/system/Log.h"
#include "platform/net/Gzip.h"

namespace corvanta::devserver {

using platform::net::Gzip;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

std::uint64_t ReadBE(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Writes the low n bytes of v, highest first, so a call id of -1 becomes FF FF FF FF.
void PutBE(Bytes& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string JsonEscape(const Bytes& raw) {
    std::string out;
    for (std::uint8_t c : raw) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

long long UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// State of one connection, living on Serve's stack. sent counts wire bytes over all packets for
// the drop fault; nextNotice has a meaning only once loggedIn is set.
struct GameProtocolServer::Session {
    int fd = -1;
    std::uint64_t sent = 0;
    bool loggedIn = false;
    int notices = 0;
    Clock::time_point nextNotice{};
    bool closed = false;
};

GameProtocolServer::GameProtocolServer(GameServerOptions options) : options_(options) {}

GameProtocolServer::~GameProtocolServer() {
    Stop();
}

bool GameProtocolServer::Start(std::string& error) {
    return listener_.Start(
        options_.port, [this](int fd) { Serve(fd); }, error);
}

void GameProtocolServer::Stop() {
    listener_.Stop();
}

// The length field counts the body as sent, after compression, and leaves out the 12 header bytes:
// a plain 5-byte body gives length 5 and a 17-byte packet.
Bytes GameProtocolServer::MakePacket(std::int16_t eventId, std::int32_t callId, const Bytes& body,
                                     bool zip, bool corruptGzip) {
    Bytes wire = zip ? Gzip::Compress(body) : body;
    if (zip && corruptGzip && wire.size() >= 8) {
        // Flipping the trailer breaks the checksum, so every reader must refuse the body.
        for (std::size_t i = wire.size() - 8; i < wire.size(); ++i) wire[i] ^= 0x5a;
    }
    Bytes p;
    p.reserve(12 + wire.size());
    PutBE(p, static_cast<std::uint32_t>(wire.size()), 4);
    p.push_back(0);
    p.push_back(zip ? 1 : 0);
    PutBE(p, static_cast<std::uint16_t>(eventId), 2);
    PutBE(p, static_cast<std::uint32_t>(callId), 4);
    p.insert(p.end(), wire.begin(), wire.end());
    return p;
}

bool GameProtocolServer::Send(Session& s, std::int16_t eventId, std::int32_t callId,
                              const Bytes& body, bool zip) {
    if (s.closed) return false;
    const GameFaults& f = options_.faults;
    if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
    Bytes packet = MakePacket(eventId, callId, body, zip || options_.gzipReplies, f.corruptGzip);
    bool drop = false;
    // With a limit of 100 and 80 bytes already sent, a 50-byte packet is cut to 20 and the
    // connection then ended. A packet ending exactly on the limit goes out whole first. The
    // subtraction cannot wrap, since reaching the limit closes the session.
    if (f.dropAfterBytes > 0 && s.sent + packet.size() >= f.dropAfterBytes) {
        packet.resize(static_cast<std::size_t>(f.dropAfterBytes - s.sent));
        drop = true;
    }
    bool ok = true;
    if (f.splitBytes) {
        for (std::uint8_t b : packet) {
            if (!(ok = platform::net::LoopbackAcceptor::SendAll(s.fd, std::span(&b, 1)))) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    } else {
        ok = platform::net::LoopbackAcceptor::SendAll(s.fd, packet);
    }
    s.sent += packet.size();
    if (drop || !ok) {
        ::shutdown(s.fd, SHUT_RDWR);
        // The socket is only shut down here; this flag stops later sends and ends Serve's loop.
        s.closed = true;
        return false;
    }
    return true;
}

bool GameProtocolServer::HandleRequest(Session& s, std::int16_t eventId, std::int32_t callId,
                                       bool zip, Bytes body) {
    ++requests_;
    if (zip) {
        Bytes plain;
        std::string error;
        if (!Gzip::Inflate(body, plain, error)) {
            platform::engine::Log::Warning("devserver: bad gzip request body: " + error);
            return false;
        }
        body = std::move(plain);
    }
    // Only the scripted log-in differs; other events in that mode are echoed as in echo mode.
    // Logging in again restarts the wait for the next notice.
    if (options_.mode == GameMode::Scripted && eventId == GameEvents::Login) {
        s.loggedIn = true;
        s.nextNotice = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(options_.noticeSeconds));
        const std::string reply = "{\"code\":0,\"player\":\"" + JsonEscape(body) +
                                  "\",\"serverTime\":" + std::to_string(UnixMs()) + "}";
        return Send(s, eventId, callId, Text(reply), zip);
    }
    return Send(s, eventId, callId, body, zip);
}

void GameProtocolServer::Serve(int fd) {
    Session s;
    s.fd = fd;
    Bytes acc;
    std::uint8_t buf[65536];
    while (!s.closed && !listener_.Stopping()) {
        auto wait = std::chrono::milliseconds(200);
        if (s.loggedIn) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(s.nextNotice - Clock::now());
            // The wait ends when the next notice is due, and after 200 ms at the latest so that
            // stopping is noticed. An overdue notice makes left negative, hence the floor of 0.
            wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
        }
        const long n = listener_.Receive(fd, buf, sizeof buf, wait);
        if (n < 0) return;
        acc.insert(acc.end(), buf, buf + n);
        std::size_t pos = 0;
        while (acc.size() - pos >= 20) {
            const std::uint8_t* h = acc.data() + pos;
            const auto length = static_cast<std::uint32_t>(ReadBE(h, 4));
            // Checked before waiting for the body, so an oversized announcement ends the
            // connection instead of filling acc.
            if (length > kMaxRequestBody) {
                platform::engine::Log::Warning("devserver: request body of " +
                                               std::to_string(length) + " bytes refused");
                return;
            }
            if (acc.size() - pos - 20 < length) break;
            const bool zip = h[5] != 0;
            const auto eventId = static_cast<std::int16_t>(ReadBE(h + 6, 2));
            const auto callId = static_cast<std::int32_t>(ReadBE(h + 8, 4));
            Bytes body(h + 20, h + 20 + length);
            pos += 20 + length;
            if (!HandleRequest(s, eventId, callId, zip, std::move(body))) return;
        }
        acc.erase(acc.begin(), acc.begin() + static_cast<std::ptrdiff_t>(pos));
        if (s.loggedIn && Clock::now() >= s.nextNotice) {
            ++s.notices;
            const std::string notice = "{\"notice\":\"harbour news #" + std::to_string(s.notices) +
                                       "\",\"serverTime\":" + std::to_string(UnixMs()) + "}";
            if (!Send(s, GameEvents::Notice, -1, Text(notice), false)) return;
            // Counted from the planned time, not from now, so delays in sending do not add up.
            s.nextNotice += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(options_.noticeSeconds));
        }
    }
}

}  // namespace corvanta::devserver
