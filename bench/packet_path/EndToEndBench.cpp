// The receive path of the game connection up to the event queue: a loopback server streams
// batches of gzip packets, MinaClient reads, reassembles, inflates and queues them on the event
// bus, and the figure stops there (delivery to the scripts on the main thread is not in it).
// Bytes per second count inflated payload bytes, so they compare directly with
// BM_PacketPathRawInflate (same bodies, inflated in memory by the same call) run in the same
// program; the ratio to quote is the median of paired repetitions (scripts/bench-ratios).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/Event.h"
#include "net/MinaClient.h"
#include "platform/engine/system/Log.h"
#include "platform/net/Gzip.h"

namespace {

using corvanta::Event;
using corvanta::EventArgs;
using corvanta::EventHandler;
using corvanta::EventListener;
using corvanta::MinaClient;
using Bytes = std::vector<std::uint8_t>;

// Game-server-like JSON: repeated keys, varying numbers.
Bytes Answer(std::size_t size) {
    static const char* const kinds[] = {"farm", "barracks", "harbor", "market", "tower", "mine"};
    std::uint32_t seed = 777;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) & 0xffffff;
    };
    std::string s = "{\"code\":0,\"serverTime\":1700000000456,\"buildings\":[";
    while (s.size() < size) {
        s += "{\"id\":" + std::to_string(100000 + next() % 900000) + ",\"kind\":\"" +
             kinds[next() % 6] + "\",\"level\":" + std::to_string(1 + next() % 30) +
             ",\"pos\":{\"x\":" + std::to_string(next() % 512) +
             ",\"y\":" + std::to_string(next() % 512) +
             "},\"hp\":" + std::to_string(next() % 10000) + "},";
    }
    s.resize(size);
    return {s.begin(), s.end()};
}

Bytes ZlibGzip(const Bytes& data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&z, data.size()) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// N packets of one gzip body, with the 12-byte response header.
Bytes Batch(const Bytes& gz, int n) {
    Bytes out;
    out.reserve(static_cast<std::size_t>(n) * (gz.size() + 12));
    for (int i = 0; i < n; ++i) {
        const auto len = static_cast<std::uint32_t>(gz.size());
        const std::uint8_t h[12] = {static_cast<std::uint8_t>(len >> 24),
                                    static_cast<std::uint8_t>(len >> 16),
                                    static_cast<std::uint8_t>(len >> 8),
                                    static_cast<std::uint8_t>(len),
                                    0,
                                    1,
                                    0x03,
                                    0xe9,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(i >> 8),
                                    static_cast<std::uint8_t>(i)};
        out.insert(out.end(), h, h + 12);
        out.insert(out.end(), gz.begin(), gz.end());
    }
    return out;
}

// Sends a prepared batch each time it is asked to, on one accepted connection.
class BatchServer {
  public:
    explicit BatchServer(Bytes batch) : batch_(std::move(batch)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~BatchServer() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    int port() const { return port_; }
    void SendBatch() {
        {
            std::lock_guard lock(m_);
            ++asked_;
        }
        cv_.notify_all();
    }

  private:
    void Run() {
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        for (int sent = 0;; ++sent) {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return stop_ || asked_ > sent; });
            if (stop_) break;
            lock.unlock();
            std::size_t off = 0;
            while (off < batch_.size()) {
                const ssize_t n =
                    ::send(fd, batch_.data() + off, batch_.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }

    Bytes batch_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    int asked_ = 0;
    bool stop_ = false;
};

// Lets "onEventBackFromServer" be queued; the benchmark counts the queue.
class Sink : public EventListener {
  public:
    Sink() { Event::registerOut("onEventBackFromServer", this, "on"); }
    EventHandler FindEventHandler(std::string_view) override {
        return [](const EventArgs&) {};
    }
    std::string EventListenerText() const override { return "Sink"; }
};

void BM_PacketPathToEventQueue(benchmark::State& state) {
    corvanta::platform::engine::Log::SetConsole(false);
    const auto size = static_cast<std::size_t>(state.range(0));
    // About 4 MiB of payload per batch.
    const int perBatch = static_cast<int>(std::max<std::size_t>(8, (4u << 20) / size));
    const Bytes gz = ZlibGzip(Answer(size));
    BatchServer server(Batch(gz, perBatch));
    Sink sink;
    MinaClient client;
    Event::registerOut("onConnectStatus", &sink, "on");
    client.ConnectServer("127.0.0.1", server.port());
    while (!client.NetIsConnect()) std::this_thread::yield();
    Event::clearFiredEvents();

    for (auto _ : state) {
        server.SendBatch();
        // Polled gently: the count takes the bus lock the connection thread fires under.
        while (Event::pendingOut() < static_cast<std::size_t>(perBatch)) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        state.PauseTiming();
        Event::clearFiredEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * perBatch *
                            static_cast<std::int64_t>(size));
    state.counters["packets_per_batch"] = perBatch;
    state.SetLabel("read, inflated and queued; not delivered to Lua");
    client.destroy();
}

// The reference: the same bodies inflated in memory by the same call the connection uses.
void BM_PacketPathRawInflate(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes gz = ZlibGzip(Answer(size));
    std::string error;
    for (auto _ : state) {
        Bytes out;
        if (!corvanta::platform::net::Gzip::Inflate(gz, out, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
    state.counters["compression"] = static_cast<double>(size) / static_cast<double>(gz.size());
}

BENCHMARK(BM_PacketPathRawInflate)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10);
BENCHMARK(BM_PacketPathToEventQueue)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10)->UseRealTime();

}  // namespace
