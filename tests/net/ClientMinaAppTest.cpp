// The bridge component's lifecycle: it outlives scene changes, makes the one connection object
// on its first frame and takes it (and itself) off the bus when destroyed.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/Event.h"
#include "net/MinaClient.h"
#include "net/clientMinaApp.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/EngineFixture.h"

namespace corvanta::test {
namespace {

using platform::engine::LogLevel;
using platform::engine::Object;
using platform::engine::SceneObject;

class ClientMinaAppTest : public EngineTest {};

TEST_F(ClientMinaAppTest, LifecycleMakesAndDestroysTheConnection) {
    SceneObject* object = SceneObject::Create("Mina");
    auto* bridge = object->AddComponent<clientMinaApp>();
    EXPECT_EQ(bridge->app(), nullptr);  // made on the first frame
    Step();
    ASSERT_NE(bridge->app(), nullptr);
    EXPECT_EQ(MinaClient::app, bridge->app());
    const auto infos = log->Messages(LogLevel::Info);
    // Created, started, and the connection object's constructor.
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "clientapp::start()"), 3);
    engine->NewScene("next");
    Step();
    EXPECT_NE(MinaClient::app, nullptr);  // survived the scene change

    // Deliveries queued for the component when it goes are dropped with it.
    Event::fireOut("onConnectStatus", EventArgs{true});
    Object::Destroy(object);
    Step();
    EXPECT_EQ(MinaClient::app, nullptr);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "clientapp::OnDestroy(): begin"));
    EXPECT_TRUE(log->Contains(LogLevel::Info, "clientapp::OnDestroy(): end"));
    EXPECT_EQ(Event::pendingOut(), 0u);
}

// The out direction moves at fixed steps only, and only while an enabled bridge takes part.
TEST_F(ClientMinaAppTest, OutEventsWaitForAFixedStepWithAnEnabledBridge) {
    auto* bridge = SceneObject::Create("Mina")->AddComponent<clientMinaApp>();
    Step();
    Event::fireOut("onConnectStatus", EventArgs{true});
    Step(1, 0.01f);  // half a fixed step: nothing is delivered
    EXPECT_EQ(Event::pendingOut(), 1u);
    Step(1, 0.01f);
    EXPECT_EQ(Event::pendingOut(), 0u);

    bridge->SetEnabled(false);
    Event::fireOut("onConnectStatus", EventArgs{false});
    Step(3);
    EXPECT_EQ(Event::pendingOut(), 1u);
    bridge->SetEnabled(true);
    Step();
    EXPECT_EQ(Event::pendingOut(), 0u);
}

}  // namespace
}  // namespace corvanta::test
