/*
 * Links a socket client with the scripts' "Network" functions. AddEvent queues coded buffers under
 * m_lockObject, and OnUpdate drains them in arrival order through the facade as DISPATCH_MESSAGE
 * commands. Sends go straight to the socket without that lock.
 */
#include "net/NetworkManager.h"

#include "core/ByteBuffer.h"
#include "core/Facade.h"
#include "core/NotiConst.h"
#include "net/SocketClient.h"
#include "net/SocketCommand.h"
#include "platform/engine/system/Log.h"
#include "scripting/Util.h"

namespace corvanta {

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() {
    CloseSocket();
}

void NetworkManager::OnCreate() {
    socket().OnRegister();
}

// Builds the client on first use, so a call after CloseSocket creates a new one.
SocketClient& NetworkManager::socket() {
    if (!socket_) socket_ = std::make_unique<SocketClient>();
    return *socket_;
}

void NetworkManager::OnInit() {
    Util::CallMethod("Network", "Start", {});
}

void NetworkManager::Unload() {
    Util::CallMethod("Network", "Unload", {});
}

std::optional<std::vector<platform::lua::LuaValue>> NetworkManager::CallMethod(
    const std::string& func, const std::vector<platform::lua::LuaValue>& args) {
    return Util::CallMethod("Network", func, args);
}

void NetworkManager::AddEvent(std::int32_t code, std::shared_ptr<ByteBuffer> buffer) {
    std::lock_guard lock(m_lockObject);
    mEvents.emplace_back(code, std::move(buffer));
}

// An event being dispatched is no longer counted, because OnUpdate pops it first.
std::size_t NetworkManager::PendingEvents() {
    std::lock_guard lock(m_lockObject);
    return mEvents.size();
}

void NetworkManager::SendConnect() {
    socket().SendConnect();
}

void NetworkManager::SendMessage(ByteBuffer& buffer) {
    socket().SendMessage(buffer);
}

void NetworkManager::OnUpdate() {
    // The lock is retaken for each event, so one queued by a handler during the drain is still
    // delivered in this call.
    for (;;) {
        SocketEvent ev;
        {
            std::lock_guard lock(m_lockObject);
            if (mEvents.empty()) return;
            ev = std::move(mEvents.front());
            mEvents.pop_front();
        }
        // Sent outside the lock: the scripts may send, and the socket threads may queue, meanwhile.
        facade()->SendMessageCommand(NotiConst::DISPATCH_MESSAGE,
                                     SocketCommand::Body{ev.first, std::move(ev.second)});
    }
}

void NetworkManager::CloseSocket() {
    // When the destructor follows OnDestroy, socket_ is already null and OnRemove is not repeated.
    if (socket_) {
        socket_->OnRemove();
        socket_.reset();
    }
}

void NetworkManager::OnDestroy() {
    CloseSocket();
    platform::engine::Log::Info("~NetworkManager was destroy");
}

}  // namespace corvanta
