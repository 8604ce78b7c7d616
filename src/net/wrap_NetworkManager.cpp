// Corvanta.NetworkManager for the scripts.
#include <memory>
#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "net/NetLua.h"
#include "net/NetworkManager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

// Forwards script calls to the manager they are made on. CallMethod is registered twice, with and
// without the argument list, so a script may leave the list out.
void RegisterLua_NetworkManager(platform::lua::LuaState& state) {
    using platform::lua::LuaValue;
    state.Module("Corvanta")
        .Class<NetworkManager, Manager>("NetworkManager")
        .Method("OnInit", [](NetworkManager& n) { n.OnInit(); })
        .Method("Unload", [](NetworkManager& n) { n.Unload(); })
        .Method("CallMethod",
                [](NetworkManager& n, const std::string& func, const std::vector<LuaValue>& args) {
                    // A nullopt result becomes an empty list, so a script cannot tell a call that
                    // gave no result from one that returned zero values.
                    return n.CallMethod(func, args).value_or(std::vector<LuaValue>{});
                })
        .Method("CallMethod",
                [](NetworkManager& n, const std::string& func) {
                    return n.CallMethod(func, {}).value_or(std::vector<LuaValue>{});
                })
        .Method("AddEvent",
                [](NetworkManager&, int code, std::shared_ptr<ByteBuffer> buffer) {
                    // The instance is ignored because the event queue is static; the move passes
                    // this reference on to it.
                    NetworkManager::AddEvent(code, std::move(buffer));
                })
        .Method("SendConnect", [](NetworkManager& n) { n.SendConnect(); })
        .Method("SendMessage", [](NetworkManager& n, ByteBuffer& b) { n.SendMessage(b); });
}

}  // namespace corvanta
