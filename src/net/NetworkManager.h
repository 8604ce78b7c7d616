// Owns the framework socket client and hands its messages and connection events to the
// scripts on the main thread. Registered as "NetworkManager".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Manager.h"
#include "platform/lua/LuaValue.h"

namespace corvanta {

class ByteBuffer;
class SocketClient;

class NetworkManager : public Manager {
    CORVANTA_COMPONENT(NetworkManager, Manager)
  public:
    using SocketEvent = std::pair<std::int32_t, std::shared_ptr<ByteBuffer>>;

    NetworkManager();
    ~NetworkManager() override;

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // "Network"."Start" / "Network"."Unload" of the scripts.
    void OnInit();
    void Unload();
    // "Network"."<func>" with the arguments.
    std::optional<std::vector<platform::lua::LuaValue>> CallMethod(
        const std::string& func, const std::vector<platform::lua::LuaValue>& args);

    // Any thread: queues an event (a message id or a Protocal code) for the next frame.
    static void AddEvent(std::int32_t code, std::shared_ptr<ByteBuffer> buffer);
    // Events queued and not yet handed on.
    static std::size_t PendingEvents();

    void SendConnect();
    void SendMessage(ByteBuffer& buffer);

    // The socket client, created on first use.
    SocketClient& socket();

  private:
    void CloseSocket();

    static inline std::mutex m_lockObject;
    static inline std::deque<SocketEvent> mEvents;

    std::unique_ptr<SocketClient> socket_;
};

}  // namespace corvanta
