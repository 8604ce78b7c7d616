// The development server's game service: reads requests framed with the 20-byte header and
// answers with 12-byte-header packets, echoing or playing the sample game's small protocol
// (a log-in reply, then a pushed notice every few seconds), with switchable faults.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/DevServerOptions.h"
#include "platform/net/LoopbackAcceptor.h"

namespace corvanta::devserver {

class GameProtocolServer {
  public:
    // Largest request body read; a longer announced body closes the connection.
    static constexpr std::uint32_t kMaxRequestBody = 16u * 1024u * 1024u;

    explicit GameProtocolServer(GameServerOptions options);
    ~GameProtocolServer();

    bool Start(std::string& error);
    void Stop();
    int Port() const { return listener_.Port(); }
    int Connections() const { return listener_.Accepted(); }
    std::uint64_t RequestsServed() const { return requests_.load(); }

    // A packet as this service sends it: 12-byte header and the body (gzip when `zip`).
    static std::vector<std::uint8_t> MakePacket(std::int16_t eventId, std::int32_t callId,
                                                const std::vector<std::uint8_t>& body, bool zip,
                                                bool corruptGzip = false);

  private:
    struct Session;
    void Serve(int fd);
    bool Send(Session& s, std::int16_t eventId, std::int32_t callId,
              const std::vector<std::uint8_t>& body, bool zip);
    bool HandleRequest(Session& s, std::int16_t eventId, std::int32_t callId, bool zip,
                       std::vector<std::uint8_t> body);

    GameServerOptions options_;
    platform::net::LoopbackAcceptor listener_;
    std::atomic<std::uint64_t> requests_{0};
};

}  // namespace corvanta::devserver
