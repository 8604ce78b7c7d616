// The framework's simple TCP client for scripts: messages framed with a 2-byte little-endian
// length both ways, received messages split out of the stream and queued, with connection
// events, on the network manager's queue for the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/DisType.h"

namespace corvanta::platform::net {
class TcpClient;
struct TcpError;
}  // namespace corvanta::platform::net

namespace corvanta {

class ByteBuffer;

class SocketClient {
  public:
    static constexpr std::size_t MAX_READ = 8192;
    static constexpr int kSocketTimeoutMs = 1000;
    // Largest payload a 2-byte length can frame.
    static constexpr std::size_t kMaxMessageBytes = 0xffff;

    // Cleared whenever the connection is closed; the scripts set their own meaning on it.
    static inline std::atomic<bool> loggedIn{false};

    SocketClient();
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Prepares the receive accumulator (each connection starts with an empty one).
    void OnRegister();
    // Releases the accumulator and closes.
    void OnRemove();

    // Main thread.
    void ConnectServer(const std::string& host, int port);
    // Connects to AppConst::SocketAddress : AppConst::SocketPort.
    void SendConnect();
    // Frames and sends; without a connection fires "onConnectStatus"(false) on the bus instead.
    void WriteMessage(std::span<const std::uint8_t> message);
    void SessionSend(std::span<const std::uint8_t> message) { WriteMessage(message); }
    // Sends the buffer's bytes as one message, then closes the buffer.
    void SendMessage(ByteBuffer& buffer);

    // Receives one message: its id and a buffer over the whole message (id included, read
    // position after it).
    using MessageSink = std::function<void(int id, std::shared_ptr<ByteBuffer> message)>;
    // Cuts the messages of the byte stream, without touching a socket: `pending` holds what
    // earlier bytes left unfinished and keeps what `bytes` leave unfinished; each completed
    // message goes to `onMessage` in order. Throws std::runtime_error for a frame too short to
    // hold a message id (the stream is broken then).
    static void FrameMessages(std::vector<std::uint8_t>& pending,
                              std::span<const std::uint8_t> bytes, const MessageSink& onMessage);

    // Any thread.
    void Close();
    bool IsConnected() const;

  private:
    struct Connection;
    using TcpError = platform::net::TcpError;

    void OnConnect(Connection* c, const TcpError& error);
    void StartRead(Connection* c);
    void OnRead(Connection* c, const TcpError& error, std::size_t n);
    void OnReceive(Connection* c, std::size_t n);
    void OnDisconnected(Connection* c, DisType dis, const std::string& msg);
    bool IsCurrent(const Connection* c) const { return client.get() == c && c; }
    void ReapRetired();

    const std::thread::id mainThread_;
    mutable std::mutex mutex_;  // the stream lock
    std::unique_ptr<Connection> client;
    std::vector<std::unique_ptr<Connection>> retired_;
};

}  // namespace corvanta
