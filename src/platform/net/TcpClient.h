// An asynchronous TCP client: connect by host name or address, read whatever has arrived,
// write whole buffers. It owns one completion thread (an Asio io_context run by a std::thread);
// every handler runs there, never inside the call that started the operation.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace corvanta::platform::net {

enum class TcpErrorKind {
    None,
    Aborted,       // Close() (or destruction) ended the operation
    TimedOut,      // connect, send or receive time-out
    ClosedByPeer,  // the peer ended the stream (a read of 0 bytes)
    Refused,       // nothing listens at the address
    HostNotFound,  // the host name did not resolve
    NotConnected,  // read or write without a connection
    Busy,          // a connect or a read is already pending
    Other,         // any other system error; see code and message
};

struct TcpError {
    TcpErrorKind kind = TcpErrorKind::None;
    std::error_code code;  // the system error behind it (std::errc::timed_out for time-outs)
    std::string message;   // readable text, naming the operation and the peer

    explicit operator bool() const { return kind != TcpErrorKind::None; }
};

struct TcpClientOptions {
    // Zero means no time-out. The connect time-out covers name resolution too.
    std::chrono::milliseconds connectTimeout{0};
    // A write that cannot hand all its bytes to the system within this time fails with
    // TimedOut and closes the connection (the peer may have seen part of the buffer).
    std::chrono::milliseconds sendTimeout{0};
    // A read that sees no byte for this long fails with TimedOut; the connection stays open.
    std::chrono::milliseconds receiveTimeout{0};
    bool noDelay = true;  // small packets leave at once (Nagle's algorithm off)

    // The game connections' set-up: small packets at once, and writes and reads that give up
    // after `timeout` (the connect itself has none).
    static TcpClientOptions Interactive(std::chrono::milliseconds timeout) {
        TcpClientOptions options;
        options.sendTimeout = timeout;
        options.receiveTimeout = timeout;
        options.noDelay = true;
        return options;
    }
};

class TcpClient {
  public:
    using ConnectHandler = std::function<void(const TcpError&)>;
    // Bytes read (0 on error) or bytes written (the whole buffer unless there is an error).
    using ReadHandler = std::function<void(const TcpError&, std::size_t)>;
    using WriteHandler = std::function<void(const TcpError&, std::size_t)>;

    explicit TcpClient(TcpClientOptions options = {});
    // Closes, lets every pending handler run (with Aborted) and joins the completion thread.
    // Called from inside a handler it cannot join its own thread: the thread then finishes the
    // remaining handlers and ends by itself.
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Resolves `host` (a name or a literal address) and connects to the first address that
    // answers. Allowed when idle or after Close(); otherwise completes with Busy.
    void AsyncConnect(std::string host, int port, ConnectHandler handler);

    // Reads whatever has arrived, at least one byte and at most buffer.size(). The buffer must
    // stay valid until the handler runs. One read at a time; a second completes with Busy.
    // A read that fails for any reason other than a time-out closes the connection.
    void AsyncRead(std::span<std::uint8_t> buffer, ReadHandler handler);

    // Writes the whole buffer. Writes are queued and go out one after another in call order,
    // so concurrent callers never interleave their bytes. `handler` may be empty. A failed
    // write closes the connection.
    void AsyncWrite(std::vector<std::uint8_t> bytes, WriteHandler handler = {});

    // Safe from any thread and from inside a handler; never waits. Pending operations
    // complete with Aborted. IsConnected() is false as soon as this returns.
    void Close();

    bool IsConnected() const;
    bool IsCompletionThread() const { return std::this_thread::get_id() == threadId_; }
    const TcpClientOptions& options() const { return options_; }

    struct Impl;

  private:
    TcpClientOptions options_;
    std::shared_ptr<Impl> impl_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace corvanta::platform::net
