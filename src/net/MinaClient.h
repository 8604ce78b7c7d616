// The one TCP connection to the game server. Requests go out with a 20-byte big-endian header
// (body length, zip flag, event id, call id, local-time stamp); answers and pushes come back
// with a 12-byte header, are cut out of the byte stream, inflated when flagged and fired on the
// event bus as "onEventBackFromServer"; connection state goes out as "onConnectStatus".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/Event.h"

namespace corvanta::platform::net {
class TcpClient;
struct TcpError;
}  // namespace corvanta::platform::net

namespace corvanta {

class MinaClient : public EventListener, public std::enable_shared_from_this<MinaClient> {
  public:
    // Size of one socket read, and of the read buffer of each connection.
    static constexpr std::size_t MAX_READ = 1048576;
    // Header sizes: 12 bytes from the server, 20 bytes to it.
    static constexpr int packageHeadSize = 12;
    static constexpr int requestHeadSize = 20;
    // Time-outs of the connection's sends and receives.
    static constexpr int kSocketTimeoutMs = 1000;
    // Protection against a hostile or broken server: a header announcing a larger body, or a
    // gzip body inflating beyond the second limit, loses the connection before anything of it
    // is allocated or delivered.
    static constexpr std::int32_t kDefaultMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kDefaultMaxInflatedBytes = 64u * 1024u * 1024u;

    // The header of a packet from the server.
    struct PacketHeader {
        std::int32_t bodyLength;
        bool zip;
        std::int16_t eventId;
        std::int32_t callId;
    };
    // Receives one whole packet; answers false (with `failure`) to end the stream there.
    using PacketSink = std::function<bool(const PacketHeader&, std::span<const std::uint8_t> body,
                                          std::string& failure)>;
    // Cuts the packets of the server's byte stream, without touching a socket: `pending` holds
    // the unfinished packet left by earlier bytes (empty at the start of a connection); each
    // packet that `bytes` completes goes to `onPacket` in order, and what is left unfinished
    // stays in `pending`. False with `failure` for a header whose body length is negative or
    // above `maxBody` (nothing of that packet is handed on), or when `onPacket` says so.
    static bool FramePackets(std::vector<std::uint8_t>& pending,
                             std::span<const std::uint8_t> bytes, std::int32_t maxBody,
                             const PacketSink& onPacket, std::string& failure);

    // The one instance; set by the constructor, cleared by destroy().
    static inline MinaClient* app = nullptr;
    // Build switch of the call timing log ("事件{0}耗时{1}毫秒" for answers later than 1 s).
    // Read once by the constructor; off unless the build turns it on.
    static inline bool printLog = false;

    // Throws (after logging "Only one instance of MinaClient!") when an instance exists.
    MinaClient();
    ~MinaClient() override;

    // --- main thread ---
    void ConnectServer(const std::string& host, int port);
    bool NetIsConnect() const;
    // Each answers -1 when there is no connected client (nothing sent, no call id used),
    // otherwise the call id written into the packet, or 0 for event id -1.
    int SendClientCall(int eventId, std::span<const std::uint8_t> body);
    // -1 as above, and also when the body is missing.
    int SendClientCallWithZip(int eventId, std::optional<std::span<const std::uint8_t>> body);
    int SendClienCallByString(int eventId, std::string_view text);
    int SendClientParamCall(int eventId, std::string_view text);
    void destroy();

    // Construction and teardown steps, open to scripts.
    void installEvents();
    void initMinaClient();
    void OnRegister();
    void OnRemove();

    // --- any thread ---
    // Forgets the client (closing it) without reporting anything.
    void Close();
    // Drops every queued bus event, then closes.
    void reset();
    // Logs "log:OnDisconnected:" + msg, resets, reports the connection lost (once).
    void OnDisconnected(const std::string& msg);

    // Limits of received packets (defaults above). Take effect for the next packet.
    void SetMaxBodyBytes(std::int32_t bytes);
    void SetMaxInflatedBytes(std::size_t bytes);

    // The next call id to be used (1 after construction and after each ConnectServer).
    std::int32_t callID() const;

    // Milliseconds from 1970-01-01 00:00 local wall-clock time to now in local time: the
    // timestamp field of sent packets.
    static std::int64_t LocalTimestampMs();

    // EventListener
    EventHandler FindEventHandler(std::string_view funcname) override;
    std::string EventListenerText() const override { return "MinaClient"; }

  private:
    struct Connection;
    using TcpError = platform::net::TcpError;

    int WriteMessage(int eventId, std::span<const std::uint8_t> body, bool zip);
    void ConnectStatus(bool success);
    void ConnectStatusOf(std::uint64_t connection, bool success);
    void OnConnect(Connection* c, const TcpError& error);
    void StartRead(Connection* c);
    void OnRead(Connection* c, const TcpError& error, std::size_t n);
    // False with `failure` set when the stream is broken (the connection is then lost).
    bool OnReceive(Connection* c, std::size_t n, std::string& failure);
    bool OnReceivedMessage(Connection* c, std::span<const std::uint8_t> body, bool compressed,
                           std::int16_t eventId, std::int32_t callId, std::size_t maxInflated,
                           std::string& failure);
    void OnWrite(Connection* c, const TcpError& error);
    void LostConnection(Connection* c, const std::string& msg);
    bool IsCurrent(const Connection* c) const;
    // Drops the current connection; the dropped one is freed on the main thread.
    void CloseLocked(std::unique_lock<std::mutex>& lock);
    void ReapRetired();
    bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

    const std::thread::id mainThread_;
    const bool timing_;  // printLog as it was at construction

    mutable std::mutex mutex_;  // the stream lock: everything below is shared with completions
    std::unique_ptr<Connection> client;
    std::vector<std::unique_ptr<Connection>> retired_;
    std::uint64_t nextConnection_ = 0;
    std::uint64_t armedConnection_ = 0;  // the one the latest ConnectServer made
    bool hasDisConect = false;
    std::int32_t callID_ = 1;
    std::optional<std::unordered_map<std::int32_t, std::int64_t>> logDic;
    std::int32_t maxBodyBytes_ = kDefaultMaxBodyBytes;
    std::size_t maxInflatedBytes_ = kDefaultMaxInflatedBytes;
    bool destroyed_ = false;
};

}  // namespace corvanta
