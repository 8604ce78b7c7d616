/*
 * Runs LoopbackAcceptor against plain client sockets on the same host. One test keeps two
 * connections open and checks that Stop wakes their handlers and waits for them; the other checks
 * two ways in which Start is refused. Port 0 lets the system pick a free port, which Port() then
 * reports.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/net/LoopbackAcceptor.h"

using corvanta::platform::net::LoopbackAcceptor;
using namespace std::chrono_literals;

namespace {

// Returns a descriptor that the caller has to close, or -1 when the connection fails.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(LoopbackAcceptorTest, ServesConnectionsAndStopWakesBlockedHandlers) {
    LoopbackAcceptor acceptor;
    std::atomic<int> finished{0};
    std::string error;
    ASSERT_TRUE(acceptor.Start(
        0,
        [&](int fd) {
            std::uint8_t buf[16];
            // Echo one message, then wait for more until the acceptor stops.
            const long n = acceptor.Receive(fd, buf, sizeof buf, 5000ms);
            if (n > 0) LoopbackAcceptor::SendAll(fd, std::span(buf, static_cast<std::size_t>(n)));
            // 0 means that the wait ran out, so the loop goes on until Receive returns anything
            // else, as it must after Stop.
            while (acceptor.Receive(fd, buf, sizeof buf, 100ms) == 0) {
            }
            ++finished;
        },
        error))
        << error;
    ASSERT_GT(acceptor.Port(), 0);

    const int a = Connect(acceptor.Port());
    const int b = Connect(acceptor.Port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::uint8_t hello[] = {'h', 'i'};
    ASSERT_EQ(::send(a, hello, 2, 0), 2);
    std::uint8_t back[2] = {};
    ASSERT_EQ(::recv(a, back, 2, MSG_WAITALL), 2);
    EXPECT_EQ(back[1], 'i');
    // The kernel can complete a connection before the acceptor takes it, so this waits up to 200 *
    // 5 ms = 1 s.
    for (int i = 0; i < 200 && acceptor.Accepted() < 2; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(acceptor.Accepted(), 2);

    // Both handlers are still waiting on their clients; Stop must return them and join.
    acceptor.Stop();
    // Read straight after Stop, with no waiting, so both handlers must have ended before Stop
    // returned.
    EXPECT_EQ(finished.load(), 2);
    EXPECT_TRUE(acceptor.Stopping());
    EXPECT_LT(Connect(acceptor.Port()), 0);  // nothing listens any more
    ::close(a);
    ::close(b);
}

TEST(LoopbackAcceptorTest, APortInUseIsAnErrorAndATakenAcceptorRefusesASecondStart) {
    LoopbackAcceptor first;
    std::string error;
    ASSERT_TRUE(first.Start(
        0, [](int) {}, error));
    LoopbackAcceptor second;
    EXPECT_FALSE(second.Start(
        first.Port(), [](int) {}, error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(first.Port())),
              std::string::npos)
        << error;
    second.Stop();  // never started: nothing to do
    // Cleared so that the last check sees the message of this call.
    error.clear();
    EXPECT_FALSE(first.Start(
        0, [](int) {}, error));
    EXPECT_FALSE(error.empty());
}
