// Mina.MinaClient for the scripts: the one game connection, reached as Mina.MinaClient.app.
// Bodies travel as Lua strings.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/MinaClient.h"
#include "net/NetLua.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

// Describes MinaClient to the script state, with lambdas that forward to the object a script calls
// on. The quoted names are what scripts look up, so renaming one breaks its callers. app and
// printLog go through getters, while MAX_READ and packageHeadSize are handed over as values at
// registration.
void RegisterLua_MinaClient(platform::lua::LuaState& state) {
    using Bytes = std::vector<std::uint8_t>;
    state.Module("Mina")
        .Class<MinaClient>("MinaClient")
        .StaticProperty("app",
                        []() -> std::shared_ptr<MinaClient> {
                            // Shared with Lua, so a script that keeps it never holds a dangling
                            // object; a destroyed connection object only answers -1 and false.
                            MinaClient* app = MinaClient::app;
                            // No client has been made current, so the script gets a null object
                            // and has to check for it.
                            if (!app) return nullptr;
                            // Succeeds when a shared_ptr already owns the client, as
                            // clientMinaApp's app_ does; the script then becomes a further owner.
                            // Without such an owner weak_from_this gives an empty pointer and lock
                            // returns null.
                            if (auto owned = app->weak_from_this().lock()) return owned;
                            // The aliasing constructor with an empty owner points at app but owns
                            // nothing: its use count is 0 and dropping it deletes nothing. Whoever
                            // holds the client must therefore keep it alive while a script uses
                            // it.
                            return std::shared_ptr<MinaClient>(std::shared_ptr<void>(), app);
                        })
        .StaticProperty("printLog", [] { return MinaClient::printLog; })
        .Constant("MAX_READ", static_cast<double>(MinaClient::MAX_READ))
        .Constant("packageHeadSize", MinaClient::packageHeadSize)
        .Method("ConnectServer", [](MinaClient& m, const std::string& host,
                                    int port) { m.ConnectServer(host, port); })
        .Method("NetIsConnect", [](MinaClient& m) { return m.NetIsConnect(); })
        .Method("SendClientCall", [](MinaClient& m, int eventId,
                                     const Bytes& body) { return m.SendClientCall(eventId, body); })
        .Method("SendClientCallWithZip",
                [](MinaClient& m, int eventId, const std::optional<Bytes>& body) {
                    // A missing body is passed on as nullopt, which keeps it distinct from a body
                    // of zero length.
                    if (!body) return m.SendClientCallWithZip(eventId, std::nullopt);
                    // The span only views the argument's vector, so it is valid no longer than
                    // this call.
                    return m.SendClientCallWithZip(eventId, std::span<const std::uint8_t>(*body));
                })
        .Method("SendClienCallByString",
                [](MinaClient& m, int eventId, const std::string& text) {
                    return m.SendClienCallByString(eventId, text);
                })
        .Method("SendClientParamCall",
                [](MinaClient& m, int eventId, const std::string& text) {
                    return m.SendClientParamCall(eventId, text);
                })
        .Method("Close", [](MinaClient& m) { m.Close(); })
        .Method("reset", [](MinaClient& m) { m.reset(); })
        .Method("OnDisconnected",
                [](MinaClient& m, const std::string& msg) { m.OnDisconnected(msg); })
        .Method("destroy", [](MinaClient& m) { m.destroy(); })
        .Method("installEvents", [](MinaClient& m) { m.installEvents(); })
        .Method("initMinaClient", [](MinaClient& m) { m.initMinaClient(); })
        .Method("OnRegister", [](MinaClient& m) { m.OnRegister(); })
        .Method("OnRemove", [](MinaClient& m) { m.OnRemove(); });
}

}  // namespace corvanta
