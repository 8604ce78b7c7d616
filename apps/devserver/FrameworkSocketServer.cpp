/*
 * Echoes length-prefixed frames: the listener passes an accepted connection to Serve, which
 * collects bytes until a whole frame is there, sends it back and counts it, until receiving or
 * sending fails or the listener is stopping.
 */
#include "devserver/FrameworkSocketServer.h"

#include <chrono>
#include <vector>

namespace corvanta::devserver {

FrameworkSocketServer::FrameworkSocketServer(FrameworkSocketOptions options) : options_(options) {}

FrameworkSocketServer::~FrameworkSocketServer() {
    Stop();
}

bool FrameworkSocketServer::Start(std::string& error) {
    return listener_.Start(
        options_.port, [this](int fd) { Serve(fd); }, error);
}

void FrameworkSocketServer::Stop() {
    listener_.Stop();
}

void FrameworkSocketServer::Serve(int fd) {
    std::vector<std::uint8_t> acc;
    std::uint8_t buf[16384];
    while (!listener_.Stopping()) {
        const long n = listener_.Receive(fd, buf, sizeof buf, std::chrono::milliseconds(200));
        if (n < 0) return;
        acc.insert(acc.end(), buf, buf + n);
        std::size_t pos = 0;
        while (acc.size() - pos >= 2) {
            // The low byte comes first and the length leaves out its own two bytes: 05 01
            // announces 261 payload bytes, so 263 go back. A zero length is a valid frame of two
            // bytes.
            const std::size_t length = acc[pos] | static_cast<std::size_t>(acc[pos + 1]) << 8;
            if (acc.size() - pos - 2 < length) break;
            // The frame goes back unchanged: same length, same payload.
            if (!platform::net::LoopbackAcceptor::SendAll(fd,
                                                          std::span(acc).subspan(pos, 2 + length)))
                return;
            ++echoed_;
            pos += 2 + length;
        }
        acc.erase(acc.begin(), acc.begin() + static_cast<std::ptrdiff_t>(pos));
    }
}

}  // namespace corvanta::devserver
