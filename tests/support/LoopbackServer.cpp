/*
 * Talks to a test's client over blocking sockets, and passes accepted sockets to the test's
 * handler. The receive calls turn their timeout into one deadline and poll against it before
 * reading, so a client that trickles bytes cannot stretch the limit; sends have no limit.
 * Connections exist only inside the acceptor's callback, which wraps the descriptor and calls the
 * handler, so a handler must not keep the reference after it returns.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace corvanta::test {
namespace {

// Clamped at zero because poll takes a negative timeout as "wait forever". Fractions are cut off:
// 0.9 ms left gives 0, which makes poll check once and return.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the socket to become readable; false on time-out.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, RemainingMs(deadline));
        // A closed or reset connection also counts as readable here, so the recv that follows
        // reports it without blocking.
        if (r > 0) return true;
        if (r == 0) return false;
        // A signal restarts the wait with the time still left, not with the full timeout.
        if (errno != EINTR) return false;
    }
}

}  // namespace

bool LoopbackConnection::SendAll(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
        // whole test program.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take part of the data: if it accepts 4 of 10 bytes, the next round sends 6 from
        // offset 4.
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool LoopbackConnection::SendAll(std::string_view text) {
    return SendAll(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                 text.size()));
}

std::vector<std::uint8_t> LoopbackConnection::ReceiveSome(std::size_t max,
                                                          std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> out(max);
    if (!WaitReadable(fd_, std::chrono::steady_clock::now() + timeout)) return {};
    ssize_t n;
    do {
        n = ::recv(fd_, out.data(), out.size(), 0);
    } while (n < 0 && errno == EINTR);
    // End of stream (0) and errors (-1) both become an empty vector, the same answer as a
    // time-out.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool LoopbackConnection::ReceiveExactly(std::size_t n, std::vector<std::uint8_t>& out,
                                        std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Sized up front so recv can write in place. After a false return, out still has n elements,
    // of which just the first got hold received data.
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
        if (!WaitReadable(fd_, deadline)) return false;
        const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool LoopbackConnection::WaitForClose(std::chrono::milliseconds timeout) {
    // Fixed before the loop, so a client that keeps sending without closing still runs into the
    // time-out.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint8_t sink[4096];
    for (;;) {
        if (!WaitReadable(fd_, deadline)) return false;
        const ssize_t r = ::recv(fd_, sink, sizeof sink, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return true;  // end of stream, or reset by the client
    }
}

void LoopbackConnection::ShutdownWrite() {
    ::shutdown(fd_, SHUT_WR);
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    std::string error;
    // Port 0 lets the system pick a free port. handler_ is declared before acceptor_, so it is
    // ready before the callback can run and outlives the acceptor.
    const bool listening = acceptor_.Start(
        0,
        [this](int fd) {
            LoopbackConnection connection(fd);
            handler_(connection);
        },
        error);
    if (!listening) throw std::runtime_error("LoopbackServer: " + error);
}

LoopbackServer::~LoopbackServer() {
    Stop();
}

void LoopbackServer::Stop() {
    acceptor_.Stop();
}

void LoopbackServer::Echo(LoopbackConnection& connection) {
    for (;;) {
        const std::vector<std::uint8_t> bytes = connection.ReceiveSome(65536, 10s);
        // Empty also means 10 seconds of silence, so an idle client ends the echo too.
        if (bytes.empty() || !connection.SendAll(bytes)) return;
    }
}

std::uint16_t LoopbackServer::UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port was left at zero for bind to choose; getsockname wrote the chosen one back in
    // network byte order.
    return ntohs(addr.sin_port);
}

}  // namespace corvanta::test
