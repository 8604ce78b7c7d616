/*
 * Runs one TCP connection at a time and turns its byte stream into queued messages. ConnectServer
 * starts a chain of completions: OnConnect, then StartRead and OnRead in turn, with FrameMessages
 * cutting the bytes and NetworkManager::AddEvent taking the results. Completions carry the
 * Connection they were started for and stop once it is no longer the current one. mutex_ guards
 * client and retired_. A closed Connection is parked in retired_ and destroyed later by
 * ReapRetired, because its destruction waits for its completion thread.
 */
#include "net/SocketClient.h"

#include <exception>

#include "core/AppConst.h"
#include "core/ByteBuffer.h"
#include "core/Protocal.h"
#include "net/Event.h"
#include "net/NetworkManager.h"
#include "platform/engine/system/Log.h"
#include "platform/net/TcpClient.h"

namespace corvanta {

using platform::engine::Log;
using platform::net::TcpClient;
using platform::net::TcpClientOptions;
using platform::net::TcpErrorKind;

// One connection: its socket client, read buffer and receive accumulator. A new connection
// starts with an empty accumulator, so nothing of an old stream leaks into the next.
struct SocketClient::Connection {
    // Target of the pending read, so it has to live until that read has completed; this is one
    // reason a closed Connection is retired instead of freed on the spot.
    std::uint8_t byteBuffer[MAX_READ];
    std::vector<std::uint8_t> memStream;
    // Last: destroyed first, waiting for its completion thread.
    std::unique_ptr<TcpClient> tcp;
};

// The constructing thread counts as the main thread; Close and OnRemove reap only there.
SocketClient::SocketClient() : mainThread_(std::this_thread::get_id()) {}

// Reaps explicitly because Close skips that step off the main thread, while the completions still
// hold a pointer to this object.
SocketClient::~SocketClient() {
    Close();
    ReapRetired();
}

void SocketClient::OnRegister() {}

void SocketClient::OnRemove() {
    Close();
    if (std::this_thread::get_id() == mainThread_) ReapRetired();
}

void SocketClient::ConnectServer(const std::string& host, int port) {
    Close();
    Connection* c = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto conn = std::make_unique<Connection>();
        conn->tcp = std::make_unique<TcpClient>(
            TcpClientOptions::Interactive(std::chrono::milliseconds(kSocketTimeoutMs)));
        // The raw pointer stays usable after the lock is released: a close from another thread
        // only moves the Connection to retired_, and reaping belongs to the main thread, which is
        // the one running this.
        c = conn.get();
        client = std::move(conn);
    }
    try {
        c->tcp->AsyncConnect(host, port, [this, c](const TcpError& error) { OnConnect(c, error); });
    } catch (const std::exception& e) {
        Close();
        Log::Error(e.what());
    }
}

void SocketClient::SendConnect() {
    ConnectServer(AppConst::SocketAddress, AppConst::SocketPort);
}

bool SocketClient::IsConnected() const {
    std::lock_guard lock(mutex_);
    return client && client->tcp->IsConnected();
}

void SocketClient::OnConnect(Connection* c, const TcpError& error) {
    {
        // The check has its own scope because OnDisconnected and StartRead lock mutex_ themselves,
        // and std::mutex is not recursive.
        std::lock_guard lock(mutex_);
        if (!IsCurrent(c)) return;
    }
    if (error) {
        // Without this the scripts would never learn that the connect failed.
        OnDisconnected(c, DisType::Exception, error.message);
        return;
    }
    StartRead(c);
    NetworkManager::AddEvent(Protocal::Connect, std::make_shared<ByteBuffer>());
}

// Holds the lock across the check and AsyncRead, so the connection cannot be retired between them.
// OnRead starts the next read only after it has used the bytes, so two reads do not share
// byteBuffer.
void SocketClient::StartRead(Connection* c) {
    std::lock_guard lock(mutex_);
    if (!IsCurrent(c)) return;
    c->tcp->AsyncRead(std::span<std::uint8_t>(c->byteBuffer, MAX_READ),
                      [this, c](const TcpError& error, std::size_t n) { OnRead(c, error, n); });
}

void SocketClient::OnRead(Connection* c, const TcpError& error, std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        if (!IsCurrent(c)) return;
    }
    if (error.kind == TcpErrorKind::TimedOut) {
        StartRead(c);  // only quiet for a while
        return;
    }
    // A read that succeeds with 0 bytes counts as an orderly end, like ClosedByPeer, and is
    // reported as Disconnect; the other errors below become Exception.
    if (error.kind == TcpErrorKind::ClosedByPeer || (!error && n < 1)) {
        OnDisconnected(c, DisType::Disconnect, "bytesRead < 1");
        return;
    }
    if (error) {
        OnDisconnected(c, DisType::Exception, error.message);
        return;
    }
    // FrameMessages throws on a frame without an id. The start of the next frame can then no
    // longer be trusted, so the connection is given up.
    try {
        OnReceive(c, n);
    } catch (const std::exception& e) {
        OnDisconnected(c, DisType::Exception, e.what());
        return;
    }
    StartRead(c);
}

// Appends the new bytes to the unfinished rest and walks over the complete frames. With 04 00,
// four body bytes and a single 05 in the accumulator, length is 4, one message goes out, pos
// becomes 6, and the 05 stays as the first half of the next header.
void SocketClient::FrameMessages(std::vector<std::uint8_t>& pending,
                                 std::span<const std::uint8_t> bytes,
                                 const MessageSink& onMessage) {
    std::vector<std::uint8_t>& acc = pending;
    acc.insert(acc.end(), bytes.begin(), bytes.end());
    std::size_t pos = 0;
    // A bare 2-byte header stays pending, so even a length of 0 is judged only when a third byte
    // has arrived.
    while (acc.size() - pos > 2) {
        const std::size_t length =
            static_cast<std::size_t>(acc[pos]) | static_cast<std::size_t>(acc[pos + 1]) << 8;
        if (acc.size() - pos - 2 < length) break;
        // The throw skips the erase below, so pending still holds frames already handed on and
        // must not be fed again; OnRead drops the whole Connection with it.
        if (length < 2) {
            throw std::runtime_error("framework socket: a message of " + std::to_string(length) +
                                     " bytes has no message id");
        }
        auto buffer = std::make_shared<ByteBuffer>(
            std::span<const std::uint8_t>(acc.data() + pos + 2, length));
        const int id = buffer->ReadShort();
        onMessage(id, std::move(buffer));
        pos += 2 + length;
    }
    // One erase after the loop shifts the unfinished tail once instead of once per message.
    acc.erase(acc.begin(), acc.begin() + static_cast<std::ptrdiff_t>(pos));
}

void SocketClient::OnReceive(Connection* c, std::size_t n) {
    FrameMessages(c->memStream, std::span<const std::uint8_t>(c->byteBuffer, n),
                  [](int id, std::shared_ptr<ByteBuffer> buffer) {
                      NetworkManager::AddEvent(id, std::move(buffer));
                  });
}

// Reports the end of a connection at most once: the first call clears client, so later completions
// fail IsCurrent. After a Close from this side nothing is reported, for the same reason.
void SocketClient::OnDisconnected(Connection* c, DisType dis, const std::string& msg) {
    {
        std::lock_guard lock(mutex_);
        if (!IsCurrent(c)) return;
        c->tcp->Close();
        // Moved and not destroyed, because this can run on the completion thread that the
        // destruction would wait for.
        retired_.push_back(std::move(client));
        loggedIn = false;
    }
    const int code = dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect;
    auto buffer = std::make_shared<ByteBuffer>();
    buffer->WriteShort(static_cast<std::uint16_t>(code));
    NetworkManager::AddEvent(code, std::move(buffer));
    Log::Error("Connection was closed by the server:>" + msg + " Distype:>" + DisTypeName(dis));
}

void SocketClient::WriteMessage(std::span<const std::uint8_t> message) {
    if (message.size() > kMaxMessageBytes) {
        // A longer length cannot be framed; sending it cut would break the stream.
        Log::Error("SocketClient: a message of " + std::to_string(message.size()) +
                   " bytes is longer than a frame can carry (65535); not sent");
        return;
    }
    std::vector<std::uint8_t> frame;
    frame.reserve(2 + message.size());
    // Low byte first: a message of 300 bytes (0x012C) starts with 2C 01.
    frame.push_back(static_cast<std::uint8_t>(message.size()));
    frame.push_back(static_cast<std::uint8_t>(message.size() >> 8));
    frame.insert(frame.end(), message.begin(), message.end());
    {
        // The state check and the write share one lock, so a Close cannot fall between them.
        std::lock_guard lock(mutex_);
        if (client && client->tcp->IsConnected()) {
            // Failures of the write itself are not reported; the read side sees a broken link.
            client->tcp->AsyncWrite(std::move(frame));
            return;
        }
    }
    Event::fireOut("onConnectStatus", EventArgs{false});
}

// The buffer is closed whether or not WriteMessage sent anything, so a caller cannot count on
// retrying with it.
void SocketClient::SendMessage(ByteBuffer& buffer) {
    const std::vector<std::uint8_t> bytes = buffer.ToBytes();
    WriteMessage(bytes);
    buffer.Close();
}

// Queues no event, unlike OnDisconnected. Off the main thread the old Connection stays in retired_
// until a later Close or OnRemove there, or the destructor, reaps it.
void SocketClient::Close() {
    {
        std::lock_guard lock(mutex_);
        if (client) {
            client->tcp->Close();
            retired_.push_back(std::move(client));
        }
        loggedIn = false;
    }
    if (std::this_thread::get_id() == mainThread_) ReapRetired();
}

void SocketClient::ReapRetired() {
    std::vector<std::unique_ptr<Connection>> done;
    {
        // Only the swap is locked: a completion may be waiting for mutex_ in OnRead, and waiting
        // for its thread while holding the lock would deadlock.
        std::lock_guard lock(mutex_);
        done.swap(retired_);
    }
    done.clear();  // waits for their completion threads, outside the lock
}

}  // namespace corvanta
