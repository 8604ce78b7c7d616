/*
 * Passes the body of a socket message on to whatever script call is installed at that moment, kept
 * in one slot that all SocketCommand objects share.
 */
#include "core/SocketCommand.h"

#include <mutex>

#include "core/AnyText.h"
#include "platform/engine/Log.h"

namespace corvanta {
namespace {
std::mutex g_callLock;
SocketCommand::LuaCall g_call;
}  // namespace

void SocketCommand::SetLuaCall(LuaCall call) {
    std::lock_guard lock(g_callLock);
    g_call = std::move(call);
}

void SocketCommand::Execute(const MessagePtr& message) {
    if (!message) return;
    const Body* body = std::any_cast<Body>(&message->Body());
    if (!body) {
        platform::engine::Log::Error("SocketCommand: the message body is a " +
                                     TypeDisplayName(message->Body().type()) +
                                     ", not a (code, ByteBuffer) pair");
        return;
    }
    // Copied under the lock and called after its release, so the installed function can itself use
    // SetLuaCall without deadlocking on the mutex.
    LuaCall call;
    {
        std::lock_guard lock(g_callLock);
        call = g_call;
    }
    if (call) call(kModule, kFunction, body->first, body->second);
}

}  // namespace corvanta
