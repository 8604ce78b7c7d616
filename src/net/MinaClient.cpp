#include "net/MinaClient.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <stdexcept>

#include "net/Dbg.h"
#include "platform/engine/system/Log.h"
#include "platform/net/Gzip.h"
#include "platform/net/TcpClient.h"

namespace corvanta {

using platform::engine::Log;
using platform::net::Gzip;
using platform::net::TcpClient;
using platform::net::TcpClientOptions;
using platform::net::TcpErrorKind;

namespace {

std::int64_t NowUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void PutBE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t GetBE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

// Everything one connection needs: its socket client, its read buffer and its receive
// accumulator. Only one read is outstanding at a time, so the buffer and the accumulator are
// used by one completion chain and need no lock. A new connection starts with empty ones, so
// bytes of a lost connection's unfinished packet can never precede the next connection's data.
struct MinaClient::Connection {
    std::uint64_t id = 0;
    std::unique_ptr<std::uint8_t[]> byteBuffer{new std::uint8_t[MAX_READ]};
    std::vector<std::uint8_t> memStream;  // received and not yet consumed as whole packets
    // Last member: destroyed first, which waits for its completion thread, so no handler can
    // still be using the members above.
    std::unique_ptr<TcpClient> tcp;
};

MinaClient::MinaClient() : mainThread_(std::this_thread::get_id()), timing_(printLog) {
    if (app) {
        Log::Error("Only one instance of MinaClient!");
        throw std::logic_error("Only one instance of MinaClient!");
    }
    app = this;
    if (timing_) logDic.emplace();
    Log::Info("clientapp::start()");
    installEvents();
    initMinaClient();
}

MinaClient::~MinaClient() {
    if (!destroyed_) destroy();
    ReapRetired();
}

void MinaClient::installEvents() {
    Event::registerIn("SendClientCall", this, "SendClientCall");
}

void MinaClient::initMinaClient() {
    OnRegister();
}

void MinaClient::OnRegister() {
    // The receive accumulator belongs to each connection and is created with it.
}

void MinaClient::OnRemove() {
    reset();
}

void MinaClient::destroy() {
    Dbg::WARNING_MSG("MinaClient::destroy()");
    OnRemove();
    Event::deregisterIn(this);
    destroyed_ = true;
    if (app == this) app = nullptr;
    ReapRetired();
}

EventHandler MinaClient::FindEventHandler(std::string_view funcname) {
    if (funcname == "SendClientCall") {
        return [this](const EventArgs& args) {
            const auto& body = EventArgBytes(args, 1);
            SendClientCall(static_cast<int>(EventArgInt(args, 0)), body);
        };
    }
    return {};
}

// --- connection ---

void MinaClient::ConnectServer(const std::string& host, int port) {
    Close();
    Connection* c = nullptr;
    {
        std::lock_guard lock(mutex_);
        hasDisConect = false;
        callID_ = 1;
        if (logDic) logDic->clear();
        auto conn = std::make_unique<Connection>();
        conn->id = ++nextConnection_;
        armedConnection_ = conn->id;
        conn->tcp = std::make_unique<TcpClient>(
            TcpClientOptions::Interactive(std::chrono::milliseconds(kSocketTimeoutMs)));
        c = conn.get();
        client = std::move(conn);
    }
    try {
        // The connect has no time-out of its own.
        c->tcp->AsyncConnect(host, port, [this, c](const TcpError& error) { OnConnect(c, error); });
    } catch (const std::exception& e) {
        reset();
        ConnectStatus(false);
        Log::Warning(std::string("log:ConnectServer") + e.what());
    }
}

bool MinaClient::NetIsConnect() const {
    std::lock_guard lock(mutex_);
    return client && client->tcp->IsConnected();
}

bool MinaClient::IsCurrent(const Connection* c) const {
    return client && client.get() == c;
}

void MinaClient::OnConnect(Connection* c, const TcpError& error) {
    {
        std::lock_guard lock(mutex_);
        if (!IsCurrent(c)) return;  // closed, or replaced by a newer connect
    }
    if (error) {
        Dbg::WARNING_MSG("连接服务器失败! err: " + error.message);
        ConnectStatusOf(c->id, false);
        return;
    }
    StartRead(c);
    ConnectStatusOf(c->id, true);
}

void MinaClient::StartRead(Connection* c) {
    std::lock_guard lock(mutex_);
    if (!IsCurrent(c)) return;
    c->tcp->AsyncRead(std::span<std::uint8_t>(c->byteBuffer.get(), MAX_READ),
                      [this, c](const TcpError& error, std::size_t n) { OnRead(c, error, n); });
}

void MinaClient::OnRead(Connection* c, const TcpError& error, std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        // An explicit Close ends the read loop here, without a report.
        if (!IsCurrent(c)) return;
    }
    if (error.kind == TcpErrorKind::TimedOut) {
        // The receive time-out only says nothing arrived for a while: keep reading.
        StartRead(c);
        return;
    }
    if (error.kind == TcpErrorKind::ClosedByPeer || (!error && n == 0)) {
        LostConnection(c, "bytesRead < 1");
        return;
    }
    if (error) {
        LostConnection(c, error.message);
        return;
    }
    std::string failure;
    bool ok = false;
    try {
        ok = OnReceive(c, n, failure);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!ok) {
        c->memStream.clear();
        LostConnection(c, failure);
        return;
    }
    StartRead(c);
}

namespace {

// Reads a 12-byte response header; false with `failure` when its body length cannot be right.
bool ParseHeader(const std::uint8_t* h, std::int32_t maxBody, MinaClient::PacketHeader& out,
                 std::string& failure) {
    out.bodyLength = static_cast<std::int32_t>(GetBE32(h));
    out.zip = h[5] != 0;
    out.eventId = static_cast<std::int16_t>(static_cast<std::uint16_t>(h[6] << 8 | h[7]));
    out.callId = static_cast<std::int32_t>(GetBE32(h + 8));
    if (out.bodyLength < 0) {
        failure = "invalid packet header: negative body length " + std::to_string(out.bodyLength);
        return false;
    }
    if (out.bodyLength > maxBody) {
        failure = "invalid packet header: body length " + std::to_string(out.bodyLength) +
                  " exceeds the limit of " + std::to_string(maxBody) + " bytes";
        return false;
    }
    return true;
}

}  // namespace

bool MinaClient::FramePackets(std::vector<std::uint8_t>& pending,
                              std::span<const std::uint8_t> bytes, std::int32_t maxBody,
                              const PacketSink& onPacket, std::string& failure) {
    constexpr auto kHead = static_cast<std::size_t>(packageHeadSize);
    const std::uint8_t* in = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t off = 0;  // bytes of this read consumed
    PacketHeader h{};

    // A packet left unfinished by the previous read is completed first, taking from this read
    // only the bytes it still lacks.
    std::vector<std::uint8_t>& acc = pending;
    if (!acc.empty()) {
        if (acc.size() < kHead) {
            const std::size_t take = std::min(kHead - acc.size(), n);
            acc.insert(acc.end(), in, in + take);
            off += take;
            if (acc.size() < kHead) return true;
        }
        if (!ParseHeader(acc.data(), maxBody, h, failure)) return false;
        const std::size_t total = kHead + static_cast<std::size_t>(h.bodyLength);
        const std::size_t take = std::min(total - acc.size(), n - off);
        acc.insert(acc.end(), in + off, in + off + take);
        off += take;
        if (acc.size() < total) return true;
        if (!onPacket(h, std::span<const std::uint8_t>(acc).subspan(kHead), failure)) return false;
        acc.clear();
    }

    // Whole packets are cut straight out of the read buffer.
    while (n - off >= kHead) {
        if (!ParseHeader(in + off, maxBody, h, failure)) return false;
        const auto bodyLength = static_cast<std::size_t>(h.bodyLength);
        if (n - off - kHead < bodyLength) break;  // body not complete yet
        if (!onPacket(h, std::span<const std::uint8_t>(in + off + kHead, bodyLength), failure))
            return false;
        off += kHead + bodyLength;
    }

    // The unread remainder is copied once, at the end; the accumulator thus always starts at a
    // packet boundary.
    acc.assign(in + off, in + n);
    return true;
}

bool MinaClient::OnReceive(Connection* c, std::size_t n, std::string& failure) {
    std::int32_t maxBody;
    std::size_t maxInflated;
    {
        std::lock_guard lock(mutex_);
        maxBody = maxBodyBytes_;
        maxInflated = maxInflatedBytes_;
    }
    return FramePackets(
        c->memStream, std::span<const std::uint8_t>(c->byteBuffer.get(), n), maxBody,
        [&](const PacketHeader& h, std::span<const std::uint8_t> body, std::string& why) {
            return OnReceivedMessage(c, body, h.zip, h.eventId, h.callId, maxInflated, why);
        },
        failure);
}

bool MinaClient::OnReceivedMessage(Connection* c, std::span<const std::uint8_t> body,
                                   bool compressed, std::int16_t eventId, std::int32_t callId,
                                   std::size_t maxInflated, std::string& failure) {
    std::vector<std::uint8_t> payload;
    if (compressed) {
        std::string error;
        if (!Gzip::Inflate(body, maxInflated, payload, error)) {
            failure = "bad gzip body of event " + std::to_string(eventId) + " (call " +
                      std::to_string(callId) + "): " + error;
            return false;
        }
    } else {
        payload.assign(body.begin(), body.end());
    }
    // The server pads some bodies with zero bytes; they are not part of the message.
    std::size_t end = payload.size();
    while (end > 0 && payload[end - 1] == 0) --end;
    payload.resize(end);

    std::lock_guard lock(mutex_);
    if (!IsCurrent(c)) return true;  // closed meanwhile: nothing more from this connection
    if (callId >= 0 && logDic) {
        auto it = logDic->find(callId);
        if (it != logDic->end()) {
            const std::int64_t elapsed = NowUnixMs() - it->second;
            if (elapsed > 1000) {
                Log::Error("事件" + std::to_string(eventId) + "耗时" + std::to_string(elapsed) +
                           "毫秒");
            }
            logDic->erase(it);
        }
    }
    // Fired under the stream lock, so a Close or reset on another thread either comes first
    // (and this packet is not fired) or finds the packet queued and drops it.
    static const std::string kEventBack = "onEventBackFromServer";
    Event::fireOut(kEventBack,
                   EventArgs{std::int64_t{eventId}, std::int64_t{callId}, std::move(payload)});
    return true;
}

void MinaClient::LostConnection(Connection* c, const std::string& msg) {
    {
        std::unique_lock lock(mutex_);
        if (!IsCurrent(c)) return;
        Log::Error("log:OnDisconnected:" + msg);
        CloseLocked(lock);
    }
    // Packets that arrived whole before the loss (a kick or farewell notice among them) are
    // already queued and reach the scripts before the report; none can follow it, since the
    // connection is no longer current. Other queued events are not this connection's business.
    ConnectStatusOf(c->id, false);
    if (OnMainThread()) ReapRetired();
}

void MinaClient::OnDisconnected(const std::string& msg) {
    Log::Error("log:OnDisconnected:" + msg);
    reset();
    ConnectStatus(false);
}

// --- sending ---

int MinaClient::SendClientCall(int eventId, std::span<const std::uint8_t> body) {
    if (!NetIsConnect()) return -1;
    return WriteMessage(eventId, body, false);
}

int MinaClient::SendClientCallWithZip(int eventId,
                                      std::optional<std::span<const std::uint8_t>> body) {
    if (!NetIsConnect() || !body) return -1;
    const std::vector<std::uint8_t> zipped = Gzip::Compress(*body);
    return WriteMessage(eventId, zipped, true);
}

int MinaClient::SendClienCallByString(int eventId, std::string_view text) {
    if (!NetIsConnect()) return -1;
    return WriteMessage(eventId,
                        std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        false);
}

int MinaClient::SendClientParamCall(int eventId, std::string_view text) {
    return SendClienCallByString(eventId, text);
}

std::int64_t MinaClient::LocalTimestampMs() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return NowUnixMs() + static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

int MinaClient::WriteMessage(int eventId, std::span<const std::uint8_t> body, bool zip) {
    const auto wireEvent = static_cast<std::uint16_t>(eventId);
    const bool noCallId = wireEvent == 0xffff;
    std::vector<std::uint8_t> packet;
    packet.reserve(requestHeadSize + body.size());
    PutBE(packet, static_cast<std::uint32_t>(body.size()), 4);
    packet.push_back(0);
    packet.push_back(zip ? 1 : 0);
    PutBE(packet, wireEvent, 2);

    bool connected = false;
    std::int32_t written = 0;
    {
        std::lock_guard lock(mutex_);
        if (!noCallId) written = callID_++;
        PutBE(packet, static_cast<std::uint32_t>(written), 4);
        PutBE(packet, static_cast<std::uint64_t>(LocalTimestampMs()), 8);
        packet.insert(packet.end(), body.begin(), body.end());
        connected = client && client->tcp->IsConnected();
        if (connected) {
            Connection* c = client.get();
            c->tcp->AsyncWrite(std::move(packet), [this, c](const TcpError& error, std::size_t) {
                OnWrite(c, error);
            });
        }
        if (!noCallId && logDic) (*logDic)[written] = NowUnixMs();
    }
    if (!connected) ConnectStatus(false);  // the call id stays used
    return written;
}

void MinaClient::OnWrite(Connection* c, const TcpError& error) {
    // An aborted write belongs to a connection that was closed on purpose or has already been
    // reported by its read side.
    if (!error || error.kind == TcpErrorKind::Aborted) return;
    {
        std::unique_lock lock(mutex_);
        if (!IsCurrent(c)) return;
        Log::Warning("log:OnWrite--->>>" + error.message);
        CloseLocked(lock);
    }
    // A write error closes but, unlike a failed read, keeps what is queued on the bus.
    ConnectStatusOf(c->id, false);
}

// --- state ---

void MinaClient::ConnectStatus(bool success) {
    std::uint64_t armed;
    {
        std::lock_guard lock(mutex_);
        armed = armedConnection_;
    }
    ConnectStatusOf(armed, success);
}

void MinaClient::ConnectStatusOf(std::uint64_t connection, bool success) {
    std::lock_guard lock(mutex_);
    // A late report of an older connection must not use up the newer one's report.
    if (connection != armedConnection_) return;
    if (!success) {
        if (hasDisConect) return;
        hasDisConect = true;
    }
    Event::fireOut("onConnectStatus", EventArgs{success});
}

void MinaClient::CloseLocked(std::unique_lock<std::mutex>&) {
    if (!client) return;
    client->tcp->Close();  // never waits
    retired_.push_back(std::move(client));
}

void MinaClient::Close() {
    {
        std::unique_lock lock(mutex_);
        CloseLocked(lock);
    }
    if (OnMainThread()) ReapRetired();
}

void MinaClient::reset() {
    // Closing first means no packet of this connection can be fired after the queues are
    // emptied.
    Close();
    Event::clearFiredEvents();
}

void MinaClient::ReapRetired() {
    std::vector<std::unique_ptr<Connection>> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(retired_);
    }
    // Destroying a connection waits for its completion thread, which may need the lock.
    done.clear();
}

// --- settings ---

void MinaClient::SetMaxBodyBytes(std::int32_t bytes) {
    std::lock_guard lock(mutex_);
    maxBodyBytes_ = bytes < 0 ? 0 : bytes;
}

void MinaClient::SetMaxInflatedBytes(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    maxInflatedBytes_ = bytes;
}

std::int32_t MinaClient::callID() const {
    std::lock_guard lock(mutex_);
    return callID_;
}

}  // namespace corvanta
