// The development server's framework socket service: messages framed with a 2-byte
// little-endian length, each one sent straight back to its sender.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devserver/DevServerOptions.h"
#include "platform/net/LoopbackAcceptor.h"

namespace corvanta::devserver {

class FrameworkSocketServer {
  public:
    explicit FrameworkSocketServer(FrameworkSocketOptions options);
    ~FrameworkSocketServer();

    bool Start(std::string& error);
    void Stop();
    int Port() const { return listener_.Port(); }
    std::uint64_t MessagesEchoed() const { return echoed_.load(); }

  private:
    void Serve(int fd);

    FrameworkSocketOptions options_;
    platform::net::LoopbackAcceptor listener_;
    std::atomic<std::uint64_t> echoed_{0};
};

}  // namespace corvanta::devserver
