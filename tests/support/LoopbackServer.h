// A TCP server on 127.0.0.1 for tests of network clients: it listens on a free port, accepts
// connections on its own thread (the development server's acceptor) and runs the test's handler
// for each one on a thread of its own, with blocking, time-limited helpers to talk to the client.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/net/LoopbackAcceptor.h"

namespace corvanta::test {

using namespace std::chrono_literals;

class LoopbackServer;

// One accepted connection, handed to the handler; closed when the handler returns.
class LoopbackConnection {
  public:
    bool SendAll(std::span<const std::uint8_t> bytes);
    bool SendAll(std::string_view text);
    // Waits up to `timeout` for data; answers what arrived (at most `max` bytes), or nothing on
    // time-out or when the client has closed.
    std::vector<std::uint8_t> ReceiveSome(std::size_t max = 65536,
                                          std::chrono::milliseconds timeout = 5s);
    // Exactly `n` bytes, or false on time-out or close.
    bool ReceiveExactly(std::size_t n, std::vector<std::uint8_t>& out,
                        std::chrono::milliseconds timeout = 5s);
    // True once the client has closed its side (reads see end of stream); any bytes still
    // arriving before that are read and dropped.
    bool WaitForClose(std::chrono::milliseconds timeout = 5s);
    void ShutdownWrite();
    int fd() const { return fd_; }

  private:
    friend class LoopbackServer;
    explicit LoopbackConnection(int fd) : fd_(fd) {}
    int fd_;
};

class LoopbackServer {
  public:
    using Handler = std::function<void(LoopbackConnection&)>;

    explicit LoopbackServer(Handler handler);
    // Stops: no more accepts, open connections are shut down (their handlers' blocking calls
    // return) and every thread is joined.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return static_cast<std::uint16_t>(acceptor_.Port()); }
    int acceptedCount() const { return acceptor_.Accepted(); }
    void Stop();

    // An echo handler: sends back everything it receives until the client closes.
    static void Echo(LoopbackConnection& connection);
    // A port on 127.0.0.1 that nothing listens on (bound once, then released).
    static std::uint16_t UnusedPort();

  private:
    Handler handler_;
    platform::net::LoopbackAcceptor acceptor_;
};

}  // namespace corvanta::test
