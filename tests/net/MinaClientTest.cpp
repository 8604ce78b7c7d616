// The game connection against real loopback servers: framing and reassembly, call ids, the
// one lost-connection report per connection, and what bad input from the server does.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <regex>

#include "net/MinaClient.h"
#include "net/NetTestSupport.h"
#include "platform/engine/system/Log.h"
#include "support/LoopbackServer.h"

namespace corvanta::test {
namespace {

using platform::engine::Log;
using platform::engine::LogLevel;
using platform::engine::TestLogSink;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Drives a single MinaClient against loopback servers whose handlers write prepared bytes, and
// compares the outcome with lists of plain-text events. What the client receives is queued on the
// static event bus and shows up in the recorder only when the test pumps or processes that bus, so
// a log line can be seen before the matching report is. Requests go the other way and are decoded
// by RequestLog. Data and gates used by a server's handler are declared before the server, so they
// outlive it.
class MinaClientTest : public ::testing::Test {
  protected:
    MinaClientTest() {
        Log::SetConsole(false);
        log = TestLogSink::Install();
    }
    ~MinaClientTest() override {
        // Taken down by hand so that the client is gone while the log sink is still installed and
        // the recorder still exists.
        client.reset();
        Log::RemoveSink(log);
    }
    // Connects and delivers the "connected" report, so later reports start from a clean bus.
    void Connect(const LoopbackServer& server) {
        // A second connect in the same test would otherwise find the earlier report, or end up
        // with two, and the wait is for exactly one.
        bus.seen.clear();
        client->ConnectServer("127.0.0.1", server.port());
        ASSERT_TRUE(PumpUntil([&] { return bus.Count("status true") == 1; }));
    }

    std::shared_ptr<TestLogSink> log;
    BusRecorder bus;
    std::unique_ptr<MinaClient> client = std::make_unique<MinaClient>();
};

// A flag the test raises to let a server handler go on.
class Gate {
  public:
    void Open() { open_ = true; }
    // Gives up after the timeout and returns false, so a test that fails before opening the gate
    // does not leave the server's handler waiting for ever.
    bool Wait(std::chrono::milliseconds timeout = 5s) {
        return WaitUntil([&] { return open_.load(); }, timeout);
    }

  private:
    std::atomic<bool> open_{false};
};

// Forty times six letters make 240 bytes of repeated text, which gzip shrinks well.
const std::string kRepeated = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "world ";
    return s;
}();

// Three packets covering the header's corners: an event id with the top bit set and a padded
// body, a gzip body with a negative call id, and event id -1 with an empty body.
Bytes ThreePackets() {
    // The s suffix keeps the two zero bytes, making a 7-byte body; a plain literal would end at
    // the first of them. Read as signed 16-bit values, the ids 0x8000 and 0xffff become -32768 and
    // -1.
    return Concat({ServerPacket(0x8000, 7, ToBytes("hello\0\0"s)),
                   ServerPacket(12, -1, ToBytes(kRepeated), true), ServerPacket(0xffff, 0, {})});
}
// What the packets must look like on the bus, after the connect report: zero padding stripped, the
// gzip body unpacked and the empty body left as an empty text. It uses kRepeated, which is defined
// above it and so initialized earlier.
const std::vector<std::string> kThreeEvents = {"status true", "packet -32768 7 hello",
                                               "packet 12 -1 " + kRepeated, "packet -1 0 "};

TEST_F(MinaClientTest, SplitReadsAtEveryOffsetGiveTheSameEvents) {
    const Bytes stream = ThreePackets();
    // Written by the test and read on the server's side, hence atomic. It is set before each
    // connect, so the handler for that connection finds the right offset.
    std::atomic<std::size_t> split{0};
    LoopbackServer server([&](LoopbackConnection& c) {
        const std::size_t k = split.load();
        c.SendAll(std::span(stream).first(k));
        // Lets the client finish a read before the rest arrives.
        std::this_thread::sleep_for(2ms);
        c.SendAll(std::span(stream).subspan(k));
        c.WaitForClose();
    });
    // Both ends are included: at 0 nothing comes before the pause, and at the full size nothing
    // comes after it. Between them the cut falls inside each header, inside each body and on the
    // packet borders.
    for (std::size_t k = 0; k <= stream.size(); ++k) {
        SCOPED_TRACE("split at " + std::to_string(k));
        split = k;
        bus.seen.clear();
        client->ConnectServer("127.0.0.1", server.port());
        ASSERT_TRUE(PumpUntil([&] { return bus.seen.size() >= kThreeEvents.size(); }));
        EXPECT_EQ(bus.seen, kThreeEvents);
        client->Close();
    }
    // Each round ended with an explicit Close, which must not count as a lost connection, and no
    // split may have been taken for bad input.
    EXPECT_FALSE(log->Contains("log:OnDisconnected:"));
}

TEST_F(MinaClientTest, StreamArrivingByteByByteGivesTheSameEvents) {
    const Bytes stream = ThreePackets();
    LoopbackServer server([&](LoopbackConnection& c) {
        for (std::uint8_t b : stream) {
            c.SendAll(std::span(&b, 1));
            std::this_thread::sleep_for(200us);
        }
        c.WaitForClose();
    });
    client->ConnectServer("127.0.0.1", server.port());
    ASSERT_TRUE(PumpUntil([&] { return bus.seen.size() >= kThreeEvents.size(); }));
    EXPECT_EQ(bus.seen, kThreeEvents);
}

TEST_F(MinaClientTest, ReadWithTwoPacketsAndPartOfAThirdKeepsTheTail) {
    // Its first 5 bytes end inside the header, so the client cannot even know the event id yet and
    // has to keep them until the rest comes.
    const Bytes third = ServerPacket(3, 3, ToBytes("third"));
    Gate rest;
    LoopbackServer server([&](LoopbackConnection& c) {
        c.SendAll(
            Concat({ServerPacket(1, 1, ToBytes("first")), ServerPacket(2, 2, ToBytes("\0\0\0"s)),
                    Bytes(third.begin(), third.begin() + 5)}));
        rest.Wait();
        c.SendAll(std::span(third).subspan(5));
        c.WaitForClose();
    });
    Connect(server);
    ASSERT_TRUE(PumpUntil([&] { return bus.seen.size() >= 3; }));
    // The condition never holds, so this simply delivers events for 50 ms, time enough for a
    // wrongly completed third packet to appear.
    PumpUntil([] { return false; }, 50ms);
    // The second packet's body is three zero bytes, taken as padding, so its text is empty.
    EXPECT_EQ(bus.seen,
              (std::vector<std::string>{"status true", "packet 1 1 first", "packet 2 2 "}));
    rest.Open();
    ASSERT_TRUE(PumpUntil([&] { return bus.seen.size() >= 4; }));
    EXPECT_EQ(bus.seen.back(), "packet 3 3 third");
}

// One request as it was on the wire. The fixed fields are 4 + 1 + 1 + 2 + 4 + 8 = 20 bytes, the
// size read ahead of each body; the body is kept as sent, still compressed when zip is set.
struct Request {
    std::uint32_t length;
    std::uint8_t reserved, zip;
    std::int16_t eventId;
    std::int32_t callId;
    std::int64_t timestamp;
    Bytes body;
};

// Reads requests (20-byte header and body) until the client closes.
class RequestLog {
  public:
    void Serve(LoopbackConnection& c) {
        Bytes h;
        while (c.ReceiveExactly(20, h, 10s)) {
            Request r{};
            // Reads n bytes with the highest first: 0x01, 0x02 gives 1 << 8 | 2 = 258. The casts
            // below then restore the sign, so 0xffff in the event id field becomes -1.
            const auto be = [&](int at, int n) {
                std::uint64_t v = 0;
                for (int i = 0; i < n; ++i) v = v << 8 | h[static_cast<std::size_t>(at + i)];
                return v;
            };
            r.length = static_cast<std::uint32_t>(be(0, 4));
            r.reserved = h[4];
            r.zip = h[5];
            r.eventId = static_cast<std::int16_t>(be(6, 2));
            r.callId = static_cast<std::int32_t>(be(8, 4));
            r.timestamp = static_cast<std::int64_t>(be(12, 8));
            // An empty body is skipped since there is nothing to wait for. A body that breaks off
            // ends the loop, and the unfinished request is not recorded.
            if (r.length && !c.ReceiveExactly(r.length, r.body, 10s)) return;
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(r));
        }
    }
    // Waits for n requests but returns whatever has arrived, even when the wait ran out, so
    // callers check the size before indexing. The swap leaves the log empty, and the next call
    // sees new requests only.
    std::vector<Request> Take(std::size_t n) {
        WaitUntil([&] {
            std::lock_guard lock(mutex_);
            return requests_.size() >= n;
        });
        std::lock_guard lock(mutex_);
        std::vector<Request> out;
        out.swap(requests_);
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<Request> requests_;
};

TEST_F(MinaClientTest, RequestsCarryHeaderFieldsAndCallIds) {
    RequestLog requests;
    LoopbackServer server([&](LoopbackConnection& c) { requests.Serve(c); });
    EXPECT_EQ(client->SendClientCall(5, ToBytes("early")), -1);  // no client yet
    // The refused send used up no call id, so the first request on a real connection still gets 1.
    EXPECT_EQ(client->callID(), 1);

    Connect(server);
    const Bytes big = ToBytes(kRepeated + kRepeated);
    EXPECT_EQ(client->SendClientCall(5, ToBytes("a")), 1);
    EXPECT_EQ(client->SendClientCall(-1, ToBytes("b")), 0);  // no call id, none used up
    EXPECT_EQ(client->SendClientCall(70000, ToBytes("c")), 2);
    EXPECT_EQ(client->SendClienCallByString(9, "text"), 3);
    EXPECT_EQ(client->SendClientParamCall(9, "param"), 4);
    EXPECT_EQ(client->SendClientCallWithZip(11, big), 5);
    // No body at all is an error and sends nothing, unlike the empty body in the next call, which
    // goes out as a bare header. The ids show it: the zip call before got 5 and the empty one gets
    // 6.
    EXPECT_EQ(client->SendClientCallWithZip(11, std::nullopt), -1);
    EXPECT_EQ(client->SendClientCall(5, {}), 6);
    // Something else in the host may ask for a send through the in direction.
    Event::fireIn("SendClientCall", EventArgs{std::int64_t{8}, ToBytes("via bus")});
    // The handler for the in direction runs inside this call, so the request is sent after the
    // seven direct ones and takes call id 7.
    Event::processInEvents();

    const std::vector<Request> got = requests.Take(8);
    ASSERT_EQ(got.size(), 8u);
    // In sending order. The id 70000 does not fit 16 bits and loses its upper part: 70000 - 65536
    // = 4464. Event -1 goes out with call id 0, and the ids around it stay consecutive.
    const struct {
        std::int16_t eventId;
        std::int32_t callId;
        std::uint8_t zip;
        std::string body;
    } want[] = {{5, 1, 0, "a"},    {-1, 0, 0, "b"},     {70000 & 0xffff, 2, 0, "c"},
                {9, 3, 0, "text"}, {9, 4, 0, "param"},  {11, 5, 1, kRepeated + kRepeated},
                {5, 6, 0, ""},     {8, 7, 0, "via bus"}};
    const std::int64_t now = MinaClient::LocalTimestampMs();
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        const Request& r = got[i];
        EXPECT_EQ(r.eventId, want[i].eventId);
        EXPECT_EQ(r.callId, want[i].callId);
        EXPECT_EQ(r.zip, want[i].zip);
        EXPECT_EQ(r.reserved, 0);
        EXPECT_EQ(r.length, r.body.size());
        // Plain bodies are compared as they came; a zipped one is replaced by its unpacked form,
        // while the length above is checked against the bytes that were really sent.
        Bytes body = r.body;
        if (r.zip) {
            std::string error;
            ASSERT_TRUE(platform::net::Gzip::Inflate(r.body, body, error)) << error;
        }
        EXPECT_EQ(std::string(body.begin(), body.end()), want[i].body);
        // Five seconds leave room for a slow run, yet a timestamp in another unit or time zone
        // would be far outside them.
        EXPECT_LE(std::abs(r.timestamp - now), 5000);
    }

    // The timestamp is local wall-clock time: Unix time shifted by the UTC offset.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const std::int64_t unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    // At two hours ahead of UTC the difference must be about 7200 s * 1000 = 7200000 ms. The two
    // clocks are read one after the other, hence the 50 ms of tolerance.
    EXPECT_NEAR(static_cast<double>(MinaClient::LocalTimestampMs() - unixMs),
                static_cast<double>(local.tm_gmtoff) * 1000.0, 50.0);

    // A new connection starts counting again.
    Connect(server);
    EXPECT_EQ(client->SendClientCall(5, ToBytes("again")), 1);
    const std::vector<Request> after = requests.Take(1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].callId, 1);
}

TEST_F(MinaClientTest, FailuresOfOneConnectionAreReportedOnce) {
    // The server hangs up at once: the read sees the end of the stream.
    LoopbackServer server([](LoopbackConnection&) {});
    client->ConnectServer("127.0.0.1", server.port());
    ASSERT_TRUE(PumpUntil([&] { return bus.Count("status false") == 1; }));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "log:OnDisconnected:bytesRead < 1"));
    // Called directly to act as further failures of a connection already reported lost. Each is
    // still logged, but neither may put another report on the bus.
    client->OnDisconnected("second failure");
    client->OnDisconnected("third failure");
    EXPECT_EQ(client->SendClientCall(1, ToBytes("x")), -1);
    PumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(bus.Count("status false"), 1u);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "log:OnDisconnected:third failure"));

    // A new connect re-arms the report; a refused connect is its one failure.
    client->ConnectServer("127.0.0.1", LoopbackServer::UnusedPort());
    // The recorder was not cleared, so the refused connect brings the total to two.
    ASSERT_TRUE(PumpUntil([&] { return bus.Count("status false") == 2; }));
    bool found = false;
    for (const std::string& m : log->Messages(LogLevel::Warning)) {
        // Other warnings may be in the log as well; the found flag makes sure that at least one
        // was the connect failure and the loop did not pass by matching nothing.
        if (m.find("连接服务器失败! err: ") == std::string::npos) continue;
        found = true;
        EXPECT_TRUE(std::regex_search(
            m, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}\] 连接服务器失败! err: .+)")))
            << m;
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(client->NetIsConnect());
}

TEST_F(MinaClientTest, PacketsReceivedBeforeALossAreDeliveredBeforeItsReport) {
    Gate go;
    LoopbackServer server([&](LoopbackConnection& c) {
        go.Wait();
        // A farewell notice, then the server hangs up.
        c.SendAll(Concat({ServerPacket(1, 1, ToBytes("one")), ServerPacket(2, 2, ToBytes("two")),
                          ServerPacket(3, 3, ToBytes("bye"))}));
    });
    Connect(server);
    bus.seen.clear();
    // Something else waiting on the bus is not the connection's to drop.
    Event::fireOut("onConnectStatus", EventArgs{true});
    go.Open();
    ASSERT_TRUE(WaitUntil([&] { return log->Contains("log:OnDisconnected:bytesRead < 1"); }));
    // Waits without delivering: one status from the test, three packets and the loss make five. A
    // single delivery then shows their order exactly as queued.
    ASSERT_TRUE(WaitUntil([] { return Event::pendingOut() == 5; }));
    Event::processOutEvents();
    EXPECT_EQ(bus.seen, (std::vector<std::string>{"status true", "packet 1 1 one", "packet 2 2 two",
                                                  "packet 3 3 bye", "status false"}));
}

TEST_F(MinaClientTest, ExplicitCloseReportsNothing) {
    Gate go;
    LoopbackServer server([&](LoopbackConnection& c) {
        go.Wait();
        c.SendAll(ServerPacket(1, 1, ToBytes("late")));
        c.WaitForClose();
    });
    Connect(server);
    // Closes before the server is allowed to send, so the packet arrives for a connection the
    // client has already given up.
    client->Close();
    go.Open();
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(bus.seen, (std::vector<std::string>{"status true"}));
    EXPECT_FALSE(log->Contains("log:OnDisconnected:"));
    EXPECT_EQ(client->SendClientCall(1, ToBytes("x")), -1);
}

// Byte 5 of a packet is its zip flag. Setting it on a finished packet leaves the body as it was,
// so the client tries to inflate bytes that were never compressed.
Bytes FlaggedCompressed(Bytes packet) {
    packet[5] = 1;
    return packet;
}

TEST_F(MinaClientTest, BadInputLosesTheConnectionAndDeliversNothingOfIt) {
    // The first two packets are refused on their header alone, since they carry no body to match
    // the length they claim. The other two arrive complete and fail while being unpacked: one is
    // no gzip stream, and one grows to 5000 bytes where 1000 are allowed.
    const struct {
        const char* name;
        Bytes packet;
        std::size_t maxInflated;
        std::string message;
    } cases[] = {
        {"negative body length", ServerPacket(1, 1, {}, false, -5),
         MinaClient::kDefaultMaxInflatedBytes,
         "log:OnDisconnected:invalid packet header: negative body length -5"},
        {"body above the limit",
         ServerPacket(1, 1, {}, false, MinaClient::kDefaultMaxBodyBytes + 1),
         MinaClient::kDefaultMaxInflatedBytes, "exceeds the limit of 16777216 bytes"},
        {"corrupt gzip body",
         FlaggedCompressed(ServerPacket(1, 1, ToBytes("\x1f\x8b not gzip at all!"))),
         MinaClient::kDefaultMaxInflatedBytes,
         "log:OnDisconnected:bad gzip body of event 1 (call 1)"},
        {"gzip body inflating beyond the limit", ServerPacket(1, 1, Bytes(5000, 'a'), true), 1000,
         "exceeds the limit of 1000"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Bytes& wire = tc.packet;
        Gate go;
        LoopbackServer server([&](LoopbackConnection& c) {
            go.Wait();
            // Good packets first: received whole before the failure, they are delivered.
            c.SendAll(Concat(
                {ServerPacket(8, 8, ToBytes("good")), ServerPacket(9, 9, ToBytes("good")), wire}));
            c.WaitForClose();
        });
        // Set before connecting, so the limit holds from the first packet on. It stays on the
        // client after a case, which is why each case names its own value.
        client->SetMaxInflatedBytes(tc.maxInflated);
        // The wait below looks for a loss message of any kind, and one left by the case before
        // would end it at once.
        log->Clear();
        Connect(server);
        go.Open();
        // Nothing of the bad packet (or after it) is delivered.
        ASSERT_TRUE(WaitUntil([&] { return log->Contains("log:OnDisconnected:"); }));
        ASSERT_TRUE(PumpUntil([&] { return bus.Count("status false") == 1; }));
        PumpUntil([] { return false; }, 20ms);
        // The two good packets came in the same send as the bad one. They must be delivered ahead
        // of the loss, and the bad one must leave no event.
        EXPECT_EQ(bus.seen, (std::vector<std::string>{"status true", "packet 8 8 good",
                                                      "packet 9 9 good", "status false"}));
        EXPECT_TRUE(log->Contains(LogLevel::Error, tc.message));
        EXPECT_FALSE(client->NetIsConnect());
    }
}

TEST_F(MinaClientTest, UnfinishedPacketOfALostConnectionNeverReachesTheNext) {
    LoopbackServer first([](LoopbackConnection& c) {
        const Bytes p = ServerPacket(1, 1, ToBytes("0123456789"));
        c.SendAll(std::span(p).first(15));  // header and 3 body bytes, then hang up
    });
    LoopbackServer second([](LoopbackConnection& c) {
        c.SendAll(ServerPacket(2, 2, ToBytes("fresh")));
        c.WaitForClose();
    });
    client->ConnectServer("127.0.0.1", first.port());
    ASSERT_TRUE(PumpUntil([&] { return bus.Count("status false") == 1; }));
    // Removes the first connection's events, so the list compared at the end holds the second
    // one's alone.
    bus.seen.clear();
    client->ConnectServer("127.0.0.1", second.port());
    ASSERT_TRUE(PumpUntil([&] { return bus.seen.size() >= 2; }));
    PumpUntil([] { return false; }, 20ms);
    // Seven body bytes were still missing when the first server hung up. Had the 15 received bytes
    // been kept, the start of the new packet would be taken for those seven and the fresh event
    // would not appear.
    EXPECT_EQ(bus.seen, (std::vector<std::string>{"status true", "packet 2 2 fresh"}));
}

TEST_F(MinaClientTest, OnlyOneInstance) {
    EXPECT_EQ(MinaClient::app, client.get());
    // The refused constructor must leave the registered instance in place; the destroy call after
    // it still acts on the first client.
    EXPECT_THROW(MinaClient second, std::logic_error);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Only one instance of MinaClient!"));
    client->destroy();
    EXPECT_EQ(MinaClient::app, nullptr);
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "MinaClient::destroy()"));
    // An assignment would build the new client before letting go of the old one, so the old one is
    // released explicitly and its destructor cannot run after the new instance has registered
    // itself.
    client.reset();
    client = std::make_unique<MinaClient>();
    EXPECT_EQ(MinaClient::app, client.get());
}

TEST(MinaClientTiming, AnswersLaterThanOneSecondAreLogged) {
    Log::SetConsole(false);
    auto log = TestLogSink::Install();
    MinaClient::printLog = true;
    BusRecorder bus;
    MinaClient client;
    LoopbackServer server([](LoopbackConnection& c) {
        // Answers each request with its own ids and body. Replies are built by ServerPacket, whose
        // header is shorter than the 20 bytes read here.
        Bytes h;
        while (c.ReceiveExactly(20, h, 10s)) {
            const std::uint16_t eventId = static_cast<std::uint16_t>(h[6] << 8 | h[7]);
            const std::int32_t callId = h[8] << 24 | h[9] << 16 | h[10] << 8 | h[11];
            Bytes body;
            // The lowest byte of the length is enough, as both bodies are 4 bytes long; a body of
            // 256 bytes or more would be read wrongly.
            c.ReceiveExactly(h[3], body);
            if (body == ToBytes("slow")) std::this_thread::sleep_for(1100ms);
            c.SendAll(ServerPacket(eventId, callId, body));
        }
    });
    client.ConnectServer("127.0.0.1", server.port());
    ASSERT_TRUE(PumpUntil([&] { return bus.Count("status true") == 1; }));
    EXPECT_EQ(client.SendClientCall(7, ToBytes("fast")), 1);
    EXPECT_EQ(client.SendClientCall(8, ToBytes("slow")), 2);
    ASSERT_TRUE(PumpUntil([&] { return bus.Count("packet 8 2 slow") == 1; }));
    std::vector<std::string> errors = log->Messages(LogLevel::Error);
    // One error for two calls: the fast answer stays below the threshold and is not logged.
    ASSERT_EQ(errors.size(), 1u);
    // The server sleeps 1100 ms, so the logged time has four digits starting with 1; the pattern
    // accepts 1000 to 1999 ms to allow for a slow machine.
    EXPECT_TRUE(std::regex_match(errors[0], std::regex("事件8耗时1[0-9]{3}毫秒"))) << errors[0];
    Log::RemoveSink(log);
}

}  // namespace
}  // namespace corvanta::test
