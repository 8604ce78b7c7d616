// The framework socket against a loopback server: framing both ways, connection events, and
// the per-frame hand-over through "DispatchMessage" to the scripts' "Network"."OnSocket".
#include <gtest/gtest.h>

#include <mutex>

#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/ByteBuffer.h"
#include "core/CommandType.h"
#include "core/NotiConst.h"
#include "core/Protocal.h"
#include "net/Event.h"
#include "net/NetworkManager.h"
#include "net/SocketClient.h"
#include "net/SocketCommand.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

namespace corvanta {
namespace {

using platform::engine::LogLevel;
using platform::engine::SceneObject;
using test::LoopbackConnection;
using test::LoopbackServer;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A framed message: 2-byte little-endian length, then the payload.
Bytes Frame(const Bytes& payload) {
    // The low byte comes first: a payload of 300 bytes gives 0x2c, 0x01. Two bytes hold lengths up
    // to 65535, and a longer payload would have its length cut.
    Bytes f{static_cast<std::uint8_t>(payload.size()),
            static_cast<std::uint8_t>(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// A received message: id (2 bytes, little-endian) and a string written by ByteBuffer.
Bytes Message(std::uint16_t id, const std::string& text) {
    ByteBuffer b;
    b.WriteShort(id);
    b.WriteString(text);
    return b.ToBytes();
}

class StatusListener : public EventListener {
  public:
    // Registers itself while being made, so it has to exist before the event is fired; the bus
    // queues nothing for a name without listeners.
    StatusListener() { Event::registerOut("onConnectStatus", this, "onConnectStatus"); }
    EventHandler FindEventHandler(std::string_view name) override {
        if (name != "onConnectStatus") return {};
        return [this](const EventArgs& a) { statuses.push_back(EventArgBool(a, 0)); };
    }
    std::string EventListenerText() const override { return "StatusListener"; }
    std::vector<bool> statuses;
};

// Stands a recorder in for the scripts: the network component drains its events while frames are
// stepped, the registered command handles each one, and the replaced Lua call writes it down as a
// line of text. A test thus sees the same module, function and code that the scripts would get.
class FrameworkSocketTest : public test::EngineTest {
  protected:
    FrameworkSocketTest() {
        // Has to be in place before the first frame that drains an event, or the dispatched
        // message would find no command.
        AppFacade::Instance().RegisterCommand(NotiConst::DISPATCH_MESSAGE,
                                              CommandType::Of<SocketCommand>());
        SocketCommand::SetLuaCall([this](std::string_view module, std::string_view function,
                                         std::int32_t code, const std::shared_ptr<ByteBuffer>& b) {
            std::string entry =
                std::string(module) + "." + std::string(function) + " " + std::to_string(code);
            // The buffer's content depends on the code. A failure carries a 16-bit code, a connect
            // is recorded without reading anything, and a server message has had its id read
            // already, so its string comes next.
            if (code == Protocal::Exception || code == Protocal::Disconnect) {
                entry += " code " + std::to_string(b->ReadShort());
            } else if (code != Protocal::Connect) {
                entry += " " + b->ReadString();
            }
            calls.push_back(entry);
        });
        network = SceneObject::Create("GameManager")->AddComponent<NetworkManager>();
    }
    // The recorder holds a pointer to this fixture while the Lua call is static, so it must be
    // taken out before the fixture goes.
    ~FrameworkSocketTest() override { SocketCommand::SetLuaCall({}); }

    // Steps frames (the drain runs in each) until `n` calls reached the scripts.
    bool StepUntilCalls(std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (calls.size() < n && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(1ms);
        }
        return calls.size() >= n;
    }

    std::vector<std::string> calls;
    NetworkManager* network = nullptr;
};

TEST_F(FrameworkSocketTest, MessagesAreSplitOutOfTheStreamAndReachTheScriptsInOrder) {
    std::atomic<bool> sendRest{false};
    const Bytes third = Frame(Message(7, "split"));
    LoopbackServer server([&](LoopbackConnection& c) {
        Bytes first = Frame(Message(5, "one"));
        const Bytes second = Frame(Message(6, "two"));
        first.insert(first.end(), second.begin(), second.end());
        // Four bytes of the third frame are its length and its id, so the reader already knows how
        // much is to come and must still hold the message back.
        first.insert(first.end(), third.begin(), third.begin() + 4);
        c.SendAll(first);
        while (!sendRest) std::this_thread::sleep_for(1ms);
        c.SendAll(std::span(third).subspan(4));
        // Keeps the connection open until the client leaves; returning here would hang up and add
        // a disconnect event to the recorded calls.
        c.WaitForClose();
    });
    AppConst::SocketAddress = "127.0.0.1";
    AppConst::SocketPort = server.port();
    network->SendConnect();
    ASSERT_TRUE(StepUntilCalls(3));
    // Extra frames give a wrongly delivered partial message the chance to show up before the list
    // is compared.
    Step(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"Network.OnSocket 101", "Network.OnSocket 5 one",
                                               "Network.OnSocket 6 two"}));
    sendRest = true;
    ASSERT_TRUE(StepUntilCalls(4));
    EXPECT_EQ(calls.back(), "Network.OnSocket 7 split");
}

TEST_F(FrameworkSocketTest, SentMessagesAreFramedAndTheBufferClosed) {
    std::mutex m;
    Bytes received;
    LoopbackServer server([&](LoopbackConnection& c) {
        Bytes frame;
        // Ten bytes are the 2-byte length and 8 bytes of payload. They are read into a local
        // first, so the lock is held just for the copy.
        if (c.ReceiveExactly(10, frame)) {
            std::lock_guard lock(m);
            received = frame;
        }
        c.WaitForClose();
    });
    network->socket().ConnectServer("127.0.0.1", server.port());
    // The first call is the connect event; a send before it would take the path for a missing
    // connection.
    ASSERT_TRUE(StepUntilCalls(1));
    ByteBuffer buffer;
    buffer.WriteShort(300);
    buffer.WriteString("abc");
    buffer.WriteByte(1);
    network->SendMessage(buffer);
    // Sending uses the buffer up, so a caller needs a new one for each message.
    EXPECT_TRUE(buffer.IsClosed());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            std::lock_guard lock(m);
            if (!received.empty()) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(1ms);
    }
    std::lock_guard lock(m);
    // The payload is 2 bytes of id, 2 of string length, 3 letters and 1 byte, so the length says
    // 8. The id 300 is 0x012c and goes out as 0x2c, 0x01.
    EXPECT_EQ(received, (Bytes{8, 0, 0x2c, 0x01, 3, 0, 'a', 'b', 'c', 1}));
}

TEST_F(FrameworkSocketTest, SendingWithoutAConnectionReportsConnectStatusFalse) {
    StatusListener listener;
    ByteBuffer buffer;
    buffer.WriteInt(1);
    network->SendMessage(buffer);
    // The failure goes through the event bus and not through the scripts' socket call, so it is
    // delivered by hand here; no frame has to be stepped for it.
    Event::processOutEvents();
    EXPECT_EQ(listener.statuses, std::vector<bool>{false});
}

TEST_F(FrameworkSocketTest, LostConnectionsBecomeEventsWithTheirCode) {
    LoopbackServer server([](LoopbackConnection&) {});  // hangs up at once
    network->socket().ConnectServer("127.0.0.1", server.port());
    ASSERT_TRUE(StepUntilCalls(2));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"Network.OnSocket 101", "Network.OnSocket 103 code 103"}));
    EXPECT_TRUE(log->Contains(
        LogLevel::Error, "Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect"));
    EXPECT_FALSE(SocketClient::loggedIn);

    calls.clear();
    // Nobody listens on this port, so no connection comes about: there is no 101, and the failure
    // counts as an exception, 102, instead of a disconnect.
    network->socket().ConnectServer("127.0.0.1", LoopbackServer::UnusedPort());
    ASSERT_TRUE(StepUntilCalls(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"Network.OnSocket 102 code 102"}));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Distype:>Exception"));
}

TEST_F(FrameworkSocketTest, AMessageTooShortForItsIdBreaksTheConnection) {
    LoopbackServer server([](LoopbackConnection& c) {
        // The length of 1 is honoured, so the payload is the single byte 9, too little for a
        // 2-byte id. The reader must not borrow the following byte to complete it.
        c.SendAll(Bytes{1, 0, 9, 0});  // a 1-byte payload, then more bytes
        c.WaitForClose();
    });
    network->socket().ConnectServer("127.0.0.1", server.port());
    ASSERT_TRUE(StepUntilCalls(2));
    EXPECT_EQ(calls[1], "Network.OnSocket 102 code 102");
    EXPECT_TRUE(log->Contains(LogLevel::Error, "has no message id"));
}

}  // namespace
}  // namespace corvanta
