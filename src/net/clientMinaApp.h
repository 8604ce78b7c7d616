// The scene component that bridges the game connection and the scripts: it creates the
// MinaClient, listens on the bus for connection state, server packets and the end of resource
// initialisation, drives delivery of the out direction at every fixed step (the engine's
// OutEventPump delivers while an enabled bridge takes part), and calls the Lua side
// ("Event"."Brocast", "MinaClientLua"."Init").
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "net/Event.h"
#include "net/MinaClient.h"
#include "platform/engine/scene/Component.h"

namespace corvanta {

class clientMinaApp : public platform::engine::Behaviour, public EventListener {
    CORVANTA_COMPONENT(clientMinaApp, platform::engine::Behaviour)
  public:
    ~clientMinaApp() override;

    void OnCreate() override;
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Bus handlers.
    void onResourceInitFinish();
    void onConnectStatus(bool connected);
    void onEventBackFromServer(int eventId, int callId, const std::vector<std::uint8_t>& body);

    // The connection object this component made; null before its first frame and after
    // destruction.
    MinaClient* app() const { return app_.get(); }

    EventHandler FindEventHandler(std::string_view funcname) override;
    std::string EventListenerText() const override { return "clientMinaApp"; }

  private:
    std::shared_ptr<MinaClient> app_;  // shared with Lua, which may hold it
};

}  // namespace corvanta
