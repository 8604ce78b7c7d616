/*
 * Relays bus events to the scripts and holds the MinaClient. OnCreate registers handler names,
 * FindEventHandler maps each name to a lambda that unpacks the arguments, and the handler methods
 * call Lua. OnStart makes the client, OnEnable and OnDisable count this component in and out of
 * OutEventPump, and OnDestroy ends the client and leaves the bus.
 */
#include "net/clientMinaApp.h"

#include <exception>

#include "net/OutEventPump.h"
#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "scripting/Util.h"

namespace corvanta {

using platform::engine::Log;
using platform::lua::LuaValue;

// Covers a component destroyed without OnDestroy; after OnDestroy app_ is already null.
clientMinaApp::~clientMinaApp() {
    if (app_) app_->destroy();
}

void clientMinaApp::OnCreate() {
    if (auto* engine = platform::engine::Engine::TryCurrent(); engine && Owner()) {
        engine->KeepAcrossLoads(Owner());
    }
    Log::Info("clientapp::start()");
    // The last argument must be a name that FindEventHandler knows, since it answers others with
    // an empty handler.
    Event::registerIn("onResourceInitFinish", this, "onResourceInitFinish");
    Event::registerOut("onConnectStatus", this, "onConnectStatus");
    Event::registerOut("onEventBackFromServer", this, "onEventBackFromServer");
}

void clientMinaApp::OnStart() {
    Log::Info("clientapp::start()");
    try {
        app_ = std::make_shared<MinaClient>();
    } catch (const std::exception&) {
        // The constructor has logged why (a second instance); this component stays without one.
    }
}

void clientMinaApp::OnEnable() {
    if (auto* pump = OutEventPump::Current()) pump->AddDriver();
}

void clientMinaApp::OnDisable() {
    // Pairs with the AddDriver in OnEnable; the null check covers a disable when no engine exists
    // any more.
    if (auto* pump = OutEventPump::Current()) pump->RemoveDriver();
}

void clientMinaApp::OnDestroy() {
    Log::Info("clientapp::OnDestroy(): begin");
    if (app_) {
        // Called explicitly because reset drops only this component's share, and a script may
        // still hold the object.
        app_->destroy();
        app_.reset();
    }
    // A destroyed component must not be called again by deliveries still queued for it.
    Event::removeListener(this);
    Log::Info("clientapp::OnDestroy(): end");
}

void clientMinaApp::onResourceInitFinish() {
    Util::CallMethod("MinaClientLua", "Init", {});
}

void clientMinaApp::onConnectStatus(bool connected) {
    Util::CallMethod("Event", "Brocast", {LuaValue("onConnectStatus"), LuaValue(connected)});
}

void clientMinaApp::onEventBackFromServer(int eventId, int callId,
                                          const std::vector<std::uint8_t>& body) {
    // The body becomes a string built from its full range, so zero bytes inside it are kept.
    Util::CallMethod("Event", "Brocast",
                     {LuaValue("OnNetPacket"), LuaValue(eventId), LuaValue(callId),
                      LuaValue(std::string(body.begin(), body.end()))});
}

// The lambdas capture this, so they may be used only while the component lives.
EventHandler clientMinaApp::FindEventHandler(std::string_view funcname) {
    if (funcname == "onResourceInitFinish") {
        return [this](const EventArgs&) { onResourceInitFinish(); };
    }
    if (funcname == "onConnectStatus") {
        return [this](const EventArgs& args) { onConnectStatus(EventArgBool(args, 0)); };
    }
    if (funcname == "onEventBackFromServer") {
        return [this](const EventArgs& args) {
            onEventBackFromServer(static_cast<int>(EventArgInt(args, 0)),
                                  static_cast<int>(EventArgInt(args, 1)), EventArgBytes(args, 2));
        };
    }
    return {};
}

}  // namespace corvanta
