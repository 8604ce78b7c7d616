/*
 * Turns a message carrying a code and a ByteBuffer into one script call. Execute checks the body,
 * then uses the call installed through SetLuaCall or, if there is none, CallLua, which needs an
 * open Lua state.
 */
#include "net/SocketCommand.h"

#include <mutex>

#include "core/AnyText.h"
#include "core/AppFacade.h"
#include "core/ByteBuffer.h"
#include "core/ManagerName.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaManager.h"
#include "scripting/Util.h"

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
    // The pointer form of any_cast yields null on a mismatch instead of throwing. The stored type
    // must be exactly Body.
    const Body* body = std::any_cast<Body>(&message->Body());
    if (!body) {
        platform::engine::Log::Error("SocketCommand: the message body is a " +
                                     TypeDisplayName(message->Body().type()) +
                                     ", not a (code, ByteBuffer) pair");
        return;
    }
    // Copied out so that the call runs without g_callLock and may itself use SetLuaCall without
    // deadlocking.
    LuaCall call;
    {
        std::lock_guard lock(g_callLock);
        call = g_call;
    }
    if (call) {
        call(kModule, kFunction, body->first, body->second);
        return;
    }
    CallLua(body->first, body->second);
}

void SocketCommand::CallLua(std::int32_t code, const std::shared_ptr<ByteBuffer>& buffer) {
    using platform::lua::LuaValue;
    LuaManager* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!platform::engine::IsAlive(lua) || !lua->State() || !lua->State()->IsOpen()) return;
    lua_State* L = lua->State()->L();
    LuaValue luaBuffer;
    try {
        // The buffer is pushed only to be captured as a LuaValue; the pop restores the stack
        // height before CallMethod runs.
        platform::lua::Push(L, buffer);
        luaBuffer = LuaValue::FromStack(L, -1);
        lua_pop(L, 1);
    } catch (const std::exception& e) {
        platform::engine::Log::Error(std::string("SocketCommand: cannot hand the buffer to Lua: ") +
                                     e.what());
        return;
    }
    Util::CallMethod(kModule, kFunction, {LuaValue(static_cast<double>(code)), luaBuffer});
}

}  // namespace corvanta
