// The development server's game and framework-socket services, run in-process and driven by
// the real clients: scripted replies and pushes, gzip both ways, and each fault switch.
#include <gtest/gtest.h>

#include <chrono>

#include "core/ByteBuffer.h"
#include "devserver/FrameworkSocketServer.h"
#include "devserver/GameProtocolServer.h"
#include "net/MinaClient.h"
#include "net/NetTestSupport.h"
#include "net/NetworkManager.h"
#include "net/SocketClient.h"
#include "platform/engine/system/Log.h"

namespace corvanta::test {
namespace {

using devserver::GameMode;
using devserver::GameProtocolServer;
using devserver::GameServerOptions;
using platform::engine::Log;
using platform::engine::LogLevel;
using platform::engine::TestLogSink;
using namespace std::chrono_literals;

// Runs the development servers inside the test process and talks to them over loopback with the
// game's own client classes. For the game protocol, StartAndConnect brings up a server with the
// wanted options and waits for the connect report; replies and pushes then gather in the bus
// recorder as text lines, with that report as entry 0. The framework socket test uses no recorder
// and watches the network manager's queue of pending events instead.
class DevServerTest : public ::testing::Test {
  protected:
    DevServerTest() {
        Log::SetConsole(false);
        log = TestLogSink::Install();
    }
    // The client goes first, while the server and the log sink still exist, so closing the
    // connection has both ends in place and whatever it logs still has its sink.
    ~DevServerTest() override {
        client.reset();
        server.reset();
        Log::RemoveSink(log);
    }
    // The assertions here leave just this helper when they fail; the calling test carries on and
    // fails at its own later checks.
    void StartAndConnect(const GameServerOptions& options) {
        server = std::make_unique<GameProtocolServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        client->ConnectServer("127.0.0.1", server->Port());
        // The count must be exactly one, so a test that connects repeatedly has to clear the
        // recorder before each call.
        ASSERT_TRUE(PumpUntil([&] { return bus.Count("status true") == 1; }));
    }

    std::shared_ptr<TestLogSink> log;
    BusRecorder bus;
    std::unique_ptr<MinaClient> client = std::make_unique<MinaClient>();
    std::unique_ptr<GameProtocolServer> server;
};

TEST_F(DevServerTest, ScriptedModeAnswersTheLogInAndPushesNotices) {
    GameServerOptions options;
    options.mode = GameMode::Scripted;
    options.noticeSeconds = 0.1;
    StartAndConnect(options);
    EXPECT_EQ(client->SendClienCallByString(devserver::GameEvents::Login, "Ann"), 1);
    // Four entries are the connect report, the login answer and two notices. Notices carry call id
    // -1 since they answer no call, and with 0.1 seconds between them the wait stays short.
    ASSERT_TRUE(PumpUntil([&] { return bus.seen.size() >= 4; }));
    EXPECT_EQ(bus.seen[1].rfind("packet 1001 1 {\"code\":0,\"player\":\"Ann\",\"serverTime\":", 0),
              0u)
        << bus.seen[1];
    EXPECT_EQ(bus.seen[2].rfind("packet 2001 -1 {\"notice\":\"harbour news #1\"", 0), 0u)
        << bus.seen[2];
    EXPECT_EQ(bus.seen[3].rfind("packet 2001 -1 {\"notice\":\"harbour news #2\"", 0), 0u)
        << bus.seen[3];
}

TEST_F(DevServerTest, EchoModeAnswersInKindAndGzipsWhenAsked) {
    StartAndConnect({});
    const std::string text(3000, 'z');
    EXPECT_EQ(client->SendClientCallWithZip(40000, ToBytes(text)), 1);
    EXPECT_EQ(client->SendClienCallByString(7, "plain"), 2);
    ASSERT_TRUE(PumpUntil([&] { return bus.seen.size() >= 3; }));
    // Event ids travel as signed 16-bit values, so 40000 comes back as 40000 - 65536 = -25536. The
    // 3000 letters appear unpacked, because the body is inflated before it reaches the bus.
    EXPECT_EQ(bus.seen[1],
              "packet " + std::to_string(static_cast<std::int16_t>(40000)) + " 1 " + text);
    EXPECT_EQ(bus.seen[2], "packet 7 2 plain");
}

// One request for event 7 is sent under each fault. A null expectLog means the echo must still
// arrive whole; otherwise the connection must be lost with that text in the log and no echo
// delivered.
TEST_F(DevServerTest, FaultSwitches) {
    const struct {
        const char* name;
        std::function<void(GameServerOptions&)> set;
        const char* expectLog;  // a lost connection with this text, or none
    } cases[] = {
        {"split into single bytes", [](GameServerOptions& o) { o.faults.splitBytes = true; },
         nullptr},
        {"delay per packet", [](GameServerOptions& o) { o.faults.delayMs = 150; }, nullptr},
        {"corrupt gzip",
         [](GameServerOptions& o) {
             o.gzipReplies = true;
             o.faults.corruptGzip = true;
         },
         "log:OnDisconnected:bad gzip body of event 7 (call 1)"},
        {"drop after 5 bytes", [](GameServerOptions& o) { o.faults.dropAfterBytes = 5; },
         "log:OnDisconnected:bytesRead < 1"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The recorder and the log outlive a case, and a status or message left from the one
        // before would satisfy the waits too early.
        bus.seen.clear();
        log->Clear();
        GameServerOptions options;
        tc.set(options);
        StartAndConnect(options);
        const auto start = std::chrono::steady_clock::now();
        // Call ids start again with each connection, so the answer is 1 in every case.
        EXPECT_EQ(client->SendClienCallByString(7, "ping"), 1);
        if (tc.expectLog) {
            ASSERT_TRUE(PumpUntil([&] { return bus.Count("status false") == 1; }));
            EXPECT_TRUE(log->Contains(LogLevel::Error, tc.expectLog));
            EXPECT_EQ(bus.Count("packet 7 1 ping"), 0u);
        } else {
            ASSERT_TRUE(PumpUntil([&] { return bus.Count("packet 7 1 ping") == 1; }));
            // The clock was started before the send, so the measured time covers the whole round
            // trip and cannot be shorter than the server's delay.
            if (options.faults.delayMs) {
                EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
            }
        }
        // Closing the client before the server goes keeps the server's shutdown from being
        // reported as a lost connection in the next case.
        client->Close();
        server.reset();
    }
}

TEST_F(DevServerTest, FrameworkSocketEchoesFrames) {
    devserver::FrameworkSocketServer echo({});
    std::string error;
    ASSERT_TRUE(echo.Start(error)) << error;
    SocketClient socket;
    socket.ConnectServer("127.0.0.1", echo.Port());
    ASSERT_TRUE(WaitUntil([&] { return socket.IsConnected(); }));
    ByteBuffer message;
    message.WriteShort(42);
    message.WriteString("hello");
    socket.SendMessage(message);
    // Nothing drains the queue in this test, so the connect event and the echoed message both stay
    // pending and can be counted.
    ASSERT_TRUE(WaitUntil([] { return NetworkManager::PendingEvents() >= 2; }));  // 101, then 42
    // The server may count the echo after the client has it.
    EXPECT_TRUE(WaitUntil([&] { return echo.MessagesEchoed() == 1u; }));
}

}  // namespace
}  // namespace corvanta::test
