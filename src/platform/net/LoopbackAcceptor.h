// A listening socket on 127.0.0.1 with an accept thread and one thread per connection. The
// development server's services and the tests' loopback server build on it. Stop() (or the
// destructor) wakes the accept loop, shuts down open connections so their blocking calls return,
// and joins every thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::platform::net {

class LoopbackAcceptor {
  public:
    // Runs on the connection's own thread; the socket is closed when it returns.
    using Handler = std::function<void(int fd)>;

    LoopbackAcceptor() = default;
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    // Binds 127.0.0.1:port (0: any free port) and starts accepting; false with `error` set when
    // the socket cannot listen. Only loopback is bound, so no other machine can connect.
    bool Start(int port, Handler handler, std::string& error);
    void Stop();
    int Port() const { return port_; }
    bool Stopping() const { return stopping_.load(); }
    int Accepted() const { return accepted_.load(); }

    // Helpers for handlers. Receive waits up to `timeout` and answers the byte count, 0 on
    // time-out and -1 when the peer closed or the acceptor stops.
    static bool SendAll(int fd, std::span<const std::uint8_t> bytes);
    long Receive(int fd, std::uint8_t* out, std::size_t max, std::chrono::milliseconds timeout);

  private:
    void AcceptLoop();
    void CloseSockets();

    Handler handler_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptThread_;
    std::mutex mutex_;  // guards the two lists below
    std::vector<std::thread> threads_;
    std::vector<int> open_;
};

}  // namespace corvanta::platform::net
