/*
 * Exercises TcpClient's asynchronous connect, read, write and close against servers on the
 * loopback interface. Many operations take their handler from an Expect object, which passes the
 * result to the test thread through a promise; ConnectOrFail and ReadExactly build on it. The
 * function given to LoopbackServer plays the peer, and it often waits for the close so that the
 * connection does not end before the test is done with it. The tests check which kind of error a
 * failure reports and whether the connection can still be used afterwards.
 */
#include "platform/net/TcpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <thread>

#include "support/LoopbackServer.h"
#include "support/StalledListener.h"

namespace corvanta::platform::net {
namespace {

using namespace std::chrono_literals;
using test::LoopbackConnection;
using test::LoopbackServer;

// Upper bound for one completion. The time-outs given to clients in these tests are shorter, so
// they show up as results and not as hangs.
constexpr auto kWait = 5s;

// The outcome of one asynchronous operation, waited for by the test thread.
struct Outcome {
    TcpError error;
    std::size_t bytes = 0;
    // Recorded inside the handler, since the thread it ran on cannot be told afterwards.
    bool onCompletionThread = false;
};

// Serves one operation: a promise can be set once, and its future read once. The handlers hold a
// pointer to this object, so it has to stay in place until its handler has run.
class Expect {
  public:
    // promise_ is declared before future_, and members are initialised in that order, so
    // get_future() is called on a finished promise.
    explicit Expect(TcpClient& client) : client_(client), future_(promise_.get_future()) {}
    TcpClient::ConnectHandler OnConnect() {
        return [this](const TcpError& e) { Set(e, 0); };
    }
    TcpClient::ReadHandler OnDone() {
        return [this](const TcpError& e, std::size_t n) { Set(e, n); };
    }
    // Fails the test (instead of hanging) when nothing arrives in time.
    Outcome Get() {
        if (future_.wait_for(kWait) != std::future_status::ready) {
            ADD_FAILURE() << "no completion within 5 s";
            // An error outcome, so that callers which test o.error take their failure path.
            return Outcome{TcpError{TcpErrorKind::Other, {}, "hung"}, 0, false};
        }
        return future_.get();
    }

  private:
    // Runs on whichever thread the client calls the handler from, and wakes the test thread
    // waiting in Get.
    void Set(const TcpError& e, std::size_t n) {
        promise_.set_value(Outcome{e, n, client_.IsCompletionThread()});
    }
    TcpClient& client_;
    std::promise<Outcome> promise_;
    std::future<Outcome> future_;
};

// The ASSERT macros return from this function only, so the calling test goes on after a failure.
void ConnectOrFail(TcpClient& client, const std::string& host, std::uint16_t port) {
    Expect done(client);
    client.AsyncConnect(host, port, done.OnConnect());
    const Outcome o = done.Get();
    ASSERT_FALSE(o.error) << o.error.message;
    ASSERT_TRUE(o.onCompletionThread);
    ASSERT_TRUE(client.IsConnected());
}

// Reads until `n` bytes have arrived, through a buffer of `chunk` bytes.
std::vector<std::uint8_t> ReadExactly(TcpClient& client, std::size_t n, std::size_t chunk) {
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> buffer(chunk);
    // One read may bring anything from 1 to chunk bytes, so reads are repeated. The result could
    // exceed n if the peer sent more; the servers used with this function send exactly what is
    // asked for.
    while (received.size() < n) {
        Expect done(client);
        // buffer is used again only after Get has returned, when the previous read is done with
        // it.
        client.AsyncRead(buffer, done.OnDone());
        const Outcome o = done.Get();
        if (o.error) {
            ADD_FAILURE() << o.error.message;
            // Returns what has come so far, and the caller's comparison then shows how much is
            // missing.
            break;
        }
        EXPECT_GT(o.bytes, 0u);
        EXPECT_LE(o.bytes, chunk);
        received.insert(received.end(), buffer.begin(), buffer.begin() + o.bytes);
    }
    return received;
}

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    // seed + i * 31 alone would repeat every 256 bytes. i / 7 shifts it: with seed 1, byte 0 is 1
    // and byte 256 is 1 + 36 = 37, since 256 * 31 is 0 modulo 256. Data moved by 256 bytes
    // therefore shows.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 31 + i / 7);
    return v;
}

TEST(TcpClientTest, ConnectsByAddressAndByName) {
    LoopbackServer server([](LoopbackConnection& c) { c.WaitForClose(); });
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        TcpClient client;
        ConnectOrFail(client, host, server.port());
    }
    // The handshake completes before the server's thread has taken the connection.
    for (int i = 0; i < 500 && server.acceptedCount() < 2; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(server.acceptedCount(), 2);
}

TEST(TcpClientTest, ConnectFailuresAreReportedByKind) {
    {
        TcpClient client;
        Expect done(client);
        // Nothing listens on this port, so the system refuses the attempt instead of letting it
        // run out.
        const std::uint16_t port = LoopbackServer::UnusedPort();
        client.AsyncConnect("127.0.0.1", port, done.OnConnect());
        const Outcome o = done.Get();
        EXPECT_EQ(o.error.kind, TcpErrorKind::Refused) << o.error.message;
        EXPECT_NE(o.error.message.find(std::to_string(port)), std::string::npos);
        EXPECT_TRUE(o.error.code);
        EXPECT_FALSE(client.IsConnected());
    }
    {
        // 3 s is less than kWait, so a lookup that hangs ends as TimedOut before Get gives up.
        // Names under .invalid are reserved and do not resolve.
        TcpClient client(TcpClientOptions{.connectTimeout = 3s});
        Expect done(client);
        client.AsyncConnect("no-such-host.invalid", 80, done.OnConnect());
        const Outcome o = done.Get();
        // The skip returns from the whole test, so the port case below does not run then either.
        if (o.error.kind == TcpErrorKind::TimedOut) GTEST_SKIP() << "name lookups hang here";
        EXPECT_EQ(o.error.kind, TcpErrorKind::HostNotFound) << o.error.message;
    }
    {
        TcpClient client;
        Expect done(client);
        // Ports end at 65535. Cut to 16 bits, 70000 would become 4464, so the number must be
        // refused before it is narrowed.
        client.AsyncConnect("127.0.0.1", 70000, done.OnConnect());
        EXPECT_EQ(done.Get().error.kind, TcpErrorKind::Other);
    }
}

TEST(TcpClientTest, ConnectTimesOutWhenNobodyAnswers) {
    test::StalledListener stalled;
    if (!stalled.stalled()) GTEST_SKIP() << "the system answered every connection attempt";
    // The listener gives no answer, so the client's own timer has to end the attempt. The bound of
    // 3 s below leaves room for a slow machine and is still under kWait.
    TcpClient client(TcpClientOptions{.connectTimeout = 200ms});
    Expect done(client);
    const auto start = std::chrono::steady_clock::now();
    client.AsyncConnect("127.0.0.1", stalled.port(), done.OnConnect());
    const Outcome o = done.Get();
    EXPECT_EQ(o.error.kind, TcpErrorKind::TimedOut) << o.error.message;
    EXPECT_EQ(o.error.code, std::errc::timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(client.IsConnected());
}

// Writes of several sizes come back through reads whose buffer size has nothing to do with
// how the bytes were written.
TEST(TcpClientTest, EchoRoundTripWithArbitraryReadSizes) {
    LoopbackServer server(LoopbackServer::Echo);
    for (const std::size_t chunk : {1u, 333u, 65536u}) {
        SCOPED_TRACE(chunk);
        TcpClient client;
        ConnectOrFail(client, "127.0.0.1", server.port());
        std::vector<std::uint8_t> sent;
        // With one-byte reads every byte costs a separate operation, so the last block is smaller
        // there: 1 + 7 + 4096 + 500 = 4604 bytes instead of 204104.
        for (const std::size_t size : {1u, 7u, 4096u, chunk == 1 ? 500u : 200000u}) {
            const std::vector<std::uint8_t> piece = Pattern(size, static_cast<std::uint8_t>(size));
            sent.insert(sent.end(), piece.begin(), piece.end());
            // The test does not wait between writes, so the client has to keep them in order.
            client.AsyncWrite(piece);
        }
        EXPECT_EQ(ReadExactly(client, sent.size(), chunk), sent);
    }
}

TEST(TcpClientTest, ReadsSeeDataSentInPiecesWithPauses) {
    LoopbackServer server([](LoopbackConnection& c) {
        // The pauses make it likely that a read finds only a part, such as "he". It must return
        // what has arrived and not wait until its 4096-byte buffer is full.
        for (const char* piece : {"he", "llo ", "wor", "ld"}) {
            c.SendAll(piece);
            std::this_thread::sleep_for(20ms);
        }
        c.WaitForClose();
    });
    TcpClient client;
    ConnectOrFail(client, "127.0.0.1", server.port());
    const std::vector<std::uint8_t> got = ReadExactly(client, 11, 4096);
    EXPECT_EQ(std::string(got.begin(), got.end()), "hello world");
}

// Whole buffers written from several threads at once arrive one after another, never mixed.
TEST(TcpClientTest, ConcurrentWritesDoNotInterleave) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 40;
    // 4 * 40 * 50000 = 8000000 bytes in total, sent as 160 blocks.
    constexpr std::size_t kBlock = 50000;
    // Declared before the server, so it outlives the server and the handler that sets it.
    std::promise<std::vector<std::uint8_t>> receivedPromise;
    LoopbackServer server([&](LoopbackConnection& c) {
        std::vector<std::uint8_t> all;
        c.ReceiveExactly(kThreads * kWrites * kBlock, all, 10s);
        receivedPromise.set_value(std::move(all));
    });
    TcpClient client;
    ConnectOrFail(client, "127.0.0.1", server.port());
    std::atomic<int> completed{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        writers.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                // A block holds only its thread's number, so a byte from another thread's write
                // stands out.
                client.AsyncWrite(std::vector<std::uint8_t>(kBlock, static_cast<std::uint8_t>(t)),
                                  [&](const TcpError& e, std::size_t n) {
                                      EXPECT_FALSE(e) << e.message;
                                      EXPECT_EQ(n, kBlock);
                                      ++completed;
                                  });
            }
        });
    }
    // This ends the threads that start the writes, not the writes themselves; the server's promise
    // tells when the bytes have arrived.
    for (std::thread& w : writers) w.join();
    auto future = receivedPromise.get_future();
    // 15 s is more than the 10 s given to ReceiveExactly, so a short transfer should show up as a
    // wrong size and not as a missing result.
    ASSERT_EQ(future.wait_for(15s), std::future_status::ready);
    const std::vector<std::uint8_t> all = future.get();
    ASSERT_EQ(all.size(), kThreads * kWrites * kBlock);
    // The writes are equally long, so unmixed ones begin at multiples of kBlock, in whatever order
    // the threads got their turn.
    for (std::size_t block = 0; block < all.size() / kBlock; ++block) {
        const auto first = all.begin() + block * kBlock;
        ASSERT_TRUE(std::all_of(first, first + kBlock, [&](std::uint8_t b) { return b == *first; }))
            << "block " << block << " mixes two writes";
    }
    // The server can have the last byte before that write's handler has run, so this waits up to
    // 100 * 10 ms = 1 s more.
    for (int i = 0; i < 100 && completed < kThreads * kWrites; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(completed, kThreads * kWrites);
}

TEST(TcpClientTest, ReceiveTimeOutKeepsTheConnection) {
    LoopbackServer server([](LoopbackConnection& c) {
        std::this_thread::sleep_for(600ms);
        c.SendAll("late");
        c.WaitForClose();
    });
    // The server stays silent for 600 ms, so a first read limited to 150 ms has to run out.
    TcpClient client(TcpClientOptions{.receiveTimeout = 150ms});
    ConnectOrFail(client, "127.0.0.1", server.port());
    std::vector<std::uint8_t> buffer(64);
    {
        Expect done(client);
        client.AsyncRead(buffer, done.OnDone());
        const Outcome o = done.Get();
        EXPECT_EQ(o.error.kind, TcpErrorKind::TimedOut) << o.error.message;
        EXPECT_EQ(o.bytes, 0u);
    }
    // The read that ran out took nothing from the stream, so the same connection and buffer can be
    // used again.
    EXPECT_TRUE(client.IsConnected());
    // Keep reading through the time-outs until the data comes.
    std::string got;
    // 20 tries of 150 ms make 3 s, well past the server's 600 ms.
    for (int i = 0; i < 20 && got.empty(); ++i) {
        Expect done(client);
        client.AsyncRead(buffer, done.OnDone());
        const Outcome o = done.Get();
        if (!o.error)
            got.assign(buffer.begin(), buffer.begin() + o.bytes);
        else
            EXPECT_EQ(o.error.kind, TcpErrorKind::TimedOut) << o.error.message;
    }
    EXPECT_EQ(got, "late");
}

TEST(TcpClientTest, SendTimeOutClosesTheConnection) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the connection open without reading. The shared future is captured by value, so the
    // handler has its own copy to wait on.
    LoopbackServer server([released](LoopbackConnection&) { released.wait_for(10s); });
    TcpClient client(TcpClientOptions{.sendTimeout = 200ms});
    ConnectOrFail(client, "127.0.0.1", server.port());
    // Far more than the socket buffers hold while the server reads nothing.
    Expect done(client);
    client.AsyncWrite(std::vector<std::uint8_t>(64u << 20, 0x55), done.OnDone());
    const Outcome o = done.Get();
    EXPECT_EQ(o.error.kind, TcpErrorKind::TimedOut) << o.error.message;
    // Some bytes may have gone out, but not all. After part of a buffer the stream cannot go on at
    // a known point, so the connection is closed here, unlike after a receive time-out.
    EXPECT_LT(o.bytes, 64u << 20);
    EXPECT_FALSE(client.IsConnected());
    // Lets the server's handler return now; otherwise it would sit out its 10 s.
    release.set_value();
}

TEST(TcpClientTest, PeerCloseEndsTheConnection) {
    // The handler returns right after sending, which ends the connection from the server's side.
    // The three bytes must still be readable before the close is reported.
    LoopbackServer server([](LoopbackConnection& c) { c.SendAll("bye"); });
    TcpClient client;
    ConnectOrFail(client, "127.0.0.1", server.port());
    const std::vector<std::uint8_t> got = ReadExactly(client, 3, 64);
    EXPECT_EQ(std::string(got.begin(), got.end()), "bye");
    std::vector<std::uint8_t> buffer(64);
    Expect done(client);
    client.AsyncRead(buffer, done.OnDone());
    const Outcome o = done.Get();
    EXPECT_EQ(o.error.kind, TcpErrorKind::ClosedByPeer) << o.error.message;
    EXPECT_EQ(o.bytes, 0u);
    EXPECT_FALSE(client.IsConnected());
}

TEST(TcpClientTest, MisuseIsReportedNotIgnored) {
    LoopbackServer server([](LoopbackConnection& c) { c.WaitForClose(); });
    TcpClient client;
    std::vector<std::uint8_t> buffer(16);
    {
        // Misuse is reported through the handler, like any other failure, so a caller has one
        // place to look.
        Expect read(client);
        client.AsyncRead(buffer, read.OnDone());
        EXPECT_EQ(read.Get().error.kind, TcpErrorKind::NotConnected);
        Expect write(client);
        client.AsyncWrite({1, 2, 3}, write.OnDone());
        EXPECT_EQ(write.Get().error.kind, TcpErrorKind::NotConnected);
    }
    ConnectOrFail(client, "127.0.0.1", server.port());
    Expect again(client);
    client.AsyncConnect("127.0.0.1", server.port(), again.OnConnect());
    EXPECT_EQ(again.Get().error.kind, TcpErrorKind::Busy);
    Expect first(client);
    Expect second(client);
    // The server sends nothing, so first stays pending, and second must be turned away without
    // disturbing it.
    client.AsyncRead(buffer, first.OnDone());
    client.AsyncRead(buffer, second.OnDone());
    EXPECT_EQ(second.Get().error.kind, TcpErrorKind::Busy);
    // Called only after second's result is in, so first is still pending and has to end as
    // Aborted.
    client.Close();
    EXPECT_EQ(first.Get().error.kind, TcpErrorKind::Aborted);
}

TEST(TcpClientTest, CloseFromAnotherThreadAbortsPendingOperations) {
    std::promise<bool> serverSawClose;
    LoopbackServer server(
        [&](LoopbackConnection& c) { serverSawClose.set_value(c.WaitForClose()); });
    TcpClient client;
    ConnectOrFail(client, "127.0.0.1", server.port());
    std::vector<std::uint8_t> buffer(1024);
    Expect read(client);
    client.AsyncRead(buffer, read.OnDone());
    std::this_thread::sleep_for(50ms);  // let the read reach the socket
    // This thread is neither the test's nor the completion thread. IsConnected() must be false as
    // soon as Close returns, even before the pending read's result has been fetched.
    std::thread closer([&] {
        client.Close();
        EXPECT_FALSE(client.IsConnected());
    });
    closer.join();
    const Outcome o = read.Get();
    EXPECT_EQ(o.error.kind, TcpErrorKind::Aborted) << o.error.message;
    // Close ran on closer, yet the aborted read is still reported on the completion thread.
    EXPECT_TRUE(o.onCompletionThread);
    auto sawClose = serverSawClose.get_future();
    // The server noticing the close shows that the socket itself was closed and not only the
    // client's state changed.
    ASSERT_EQ(sawClose.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(sawClose.get());

    // The client can connect again after a Close.
    LoopbackServer echo(LoopbackServer::Echo);
    ConnectOrFail(client, "127.0.0.1", echo.port());
    client.AsyncWrite({'o', 'k'});
    const std::vector<std::uint8_t> got = ReadExactly(client, 2, 16);
    EXPECT_EQ(std::string(got.begin(), got.end()), "ok");
}

TEST(TcpClientTest, CloseAndDestroyFromInsideHandlers) {
    LoopbackServer server([](LoopbackConnection& c) {
        c.SendAll("x");
        c.WaitForClose();
    });
    auto client = std::make_unique<TcpClient>();
    ConnectOrFail(*client, "127.0.0.1", server.port());
    std::vector<std::uint8_t> buffer(16);
    std::promise<TcpErrorKind> afterClose;
    client->AsyncRead(buffer, [&](const TcpError& e, std::size_t) {
        EXPECT_FALSE(e) << e.message;
        // This runs on the completion thread, so Close must not wait for that thread to end. The
        // write after it has to report NotConnected through its own handler, although it was
        // started inside another one.
        client->Close();
        EXPECT_FALSE(client->IsConnected());
        client->AsyncWrite({1},
                           [&](const TcpError& w, std::size_t) { afterClose.set_value(w.kind); });
    });
    auto kind = afterClose.get_future();
    ASSERT_EQ(kind.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(kind.get(), TcpErrorKind::NotConnected);

    // Destroying a client from its own handler must neither deadlock nor crash.
    auto other = std::make_unique<TcpClient>();
    std::promise<void> destroyed;
    other->AsyncConnect("127.0.0.1", server.port(), [&](const TcpError& e) {
        EXPECT_FALSE(e) << e.message;
        // Destroys the client that is calling this handler. The next line still uses a capture, so
        // the handler's storage has to stay alive until it returns, even with the client gone.
        other.reset();
        destroyed.set_value();
    });
    auto done = destroyed.get_future();
    ASSERT_EQ(done.wait_for(kWait), std::future_status::ready);
    std::this_thread::sleep_for(50ms);  // the detached completion thread winds down
}

TEST(TcpClientTest, DestructionCompletesPendingHandlers) {
    LoopbackServer server([](LoopbackConnection& c) { c.WaitForClose(); });
    // buffer and aborted are declared outside the block so that they outlive the client, whose
    // destructor has the handler run.
    std::vector<std::uint8_t> buffer(16);
    std::atomic<int> aborted{0};
    {
        TcpClient client;
        ConnectOrFail(client, "127.0.0.1", server.port());
        // The server sends nothing, so the read is still pending at the end of the block, and
        // destruction is what completes it.
        client.AsyncRead(buffer, [&](const TcpError& e, std::size_t) {
            if (e.kind == TcpErrorKind::Aborted) ++aborted;
        });
    }
    // No waiting: the destructor returned only after the handler ran.
    EXPECT_EQ(aborted, 1);
}

}  // namespace
}  // namespace corvanta::platform::net
