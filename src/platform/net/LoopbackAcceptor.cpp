/*
 * Serves each loopback connection with the caller's handler on a thread of its own. Start opens
 * the listening socket and a pipe, and AcceptLoop polls both, so a byte in the pipe can end a wait
 * that has no time-out. The accept thread, the handler threads and Stop share the lists of
 * descriptors and threads under mutex_. Handlers do their I/O through SendAll and Receive, and
 * Receive gives up once stopping_ is set.
 */
#include "platform/net/LoopbackAcceptor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvanta::platform::net {

LoopbackAcceptor::~LoopbackAcceptor() {
    Stop();
    CloseSockets();
}

void LoopbackAcceptor::CloseSockets() {
    // Resetting to -1 makes a second call harmless; the destructor calls this again after Stop.
    for (int* fd : {&listenFd_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool LoopbackAcceptor::Start(int port, Handler handler, std::string& error) {
    if (listenFd_ >= 0 || acceptThread_.joinable()) {
        error = "the acceptor is already started";
        return false;
    }
    handler_ = std::move(handler);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::string("cannot create a socket: ") + std::strerror(errno);
        CloseSockets();
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    // getsockname overwrites addr with the address really bound, so a request for port 0 leaves
    // the port the system picked in port_.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        CloseSockets();
        return false;
    }
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void LoopbackAcceptor::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (stopping_ || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++accepted_;
        std::lock_guard lock(mutex_);
        open_.push_back(fd);
        threads_.emplace_back([this, fd] {
            handler_(fd);
            // Closing under the lock keeps Stop() from shutting down a number that has already
            // been reused for another file.
            std::lock_guard closeLock(mutex_);
            std::erase(open_, fd);
            ::close(fd);
        });
    }
}

// The accept thread is joined first, so no connection can be added while the open ones are shut
// down. The handler threads are joined without the lock, because each needs it to remove and close
// its descriptor.
void LoopbackAcceptor::Stop() {
    if (listenFd_ < 0 || stopping_.exchange(true)) return;
    const char w = 1;
    // The byte is never read back, so the pipe stays readable and a loop not yet in poll still
    // sees it.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &w, 1);
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    CloseSockets();
}

bool LoopbackAcceptor::SendAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take just part: if 600 of 1000 bytes go, the next call offers 400. MSG_NOSIGNAL
        // makes a closed peer an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

long LoopbackAcceptor::Receive(int fd, std::uint8_t* out, std::size_t max,
                               std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    // poll waits forever on a negative time-out, so -5 ms becomes 0 and returns at once.
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long>(0, timeout.count())));
    if (stopping_) return -1;
    if (r == 0) return 0;
    if (r < 0) return errno == EINTR ? 0 : -1;
    ssize_t n;
    do {
        n = ::recv(fd, out, max, 0);
    } while (n < 0 && errno == EINTR);
    // recv answers 0 when the peer has closed; that becomes -1 because 0 already means time-out
    // here.
    return n > 0 ? static_cast<long>(n) : -1;
}

}  // namespace corvanta::platform::net
