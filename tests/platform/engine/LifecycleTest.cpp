/*
 * Tests when the engine calls a component's hooks, when objects really die, and how the clock
 * drives both. A Recorder component writes each hook into one shared list, and the tests step the
 * engine and compare what Take returns, which also empties the list for the next check. Activation
 * and destruction outside a frame call their hooks at once, while destruction inside a frame waits
 * for its end. Handles show whether an object is still alive without keeping it so.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/system/Time.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;
using corvanta::test::EngineTest;

namespace {

// Shared by all recorders, so the order between components is visible too. It outlives each test,
// which is why the fixture's constructor clears it.
std::vector<std::string> g_events;

// Records every hook as "<name>.<hook>".
class Recorder : public Behaviour {
    CORVANTA_COMPONENT(Recorder, Behaviour)
  public:
    std::string label = "r";
    std::function<void(Recorder&, const std::string&)> onHook;
    // The event is noted before onHook runs, so a hook that throws or destroys something still
    // appears in the list.
    void Note(const char* hook) {
        g_events.push_back(label + "." + hook);
        if (onHook) onHook(*this, hook);
    }
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override { Note("update"); }
    void OnLateUpdate() override { Note("late"); }
    void OnFixedUpdate() override { Note("fixed"); }
    void OnDestroy() override { Note("destroy"); }
};

class LifecycleTest : public EngineTest {
  protected:
    LifecycleTest() { g_events.clear(); }
    // The label is set after the component is added. On an active object create and enable have
    // already run by then and are recorded under "r"; on an inactive one they come later and carry
    // the new label.
    Recorder* Add(SceneObject* o, const std::string& label) {
        auto* r = o->AddComponent<Recorder>();
        r->label = label;
        return r;
    }
};

std::vector<std::string> Take() {
    return std::exchange(g_events, {});
}

}  // namespace

TEST_F(LifecycleTest, HooksRunInTheFixedOrder) {
    SceneObject* o = SceneObject::Create("o");
    auto* r = o->AddComponent<Recorder>();
    // Added to an active object: created and enabled at once (the label is set afterwards).
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.create", "r.enable"}));
    r->label = "a";
    // The fixed step is 0.02 s, so this frame holds exactly one. The start hook runs once, ahead
    // of the first fixed step.
    Step(1, 0.02f);  // exactly one fixed step
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.start", "a.fixed", "a.update", "a.late"}));
    Step(1, 0.01f);  // half a fixed step: no physics step this frame
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.update", "a.late"}));
    // The 0.01 s left over from the frame before is added to this 0.05 s. All fixed steps that are
    // due run before the frame's single update.
    Step(1, 0.05f);  // 0.06 accumulated: three fixed steps
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"a.fixed", "a.fixed", "a.fixed", "a.update", "a.late"}));
    // No frame is running, so the hooks have been called by the time Destroy returns.
    Object::Destroy(o);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.disable", "a.destroy"}));
}

TEST_F(LifecycleTest, InactiveObjectsWaitForActivation) {
    SceneObject* parent = SceneObject::Create("parent");
    SceneObject* child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    // The child's own flag is untouched, but an inactive parent makes it inactive in the
    // hierarchy. Its component is therefore added without any hook being called.
    parent->SetActive(false);
    Add(child, "c");
    EXPECT_TRUE(Take().empty());
    Step();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    parent->SetActive(true);
    // The hooks run inside SetActive itself, with no frame in between.
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.create", "c.enable"}));
    parent->SetActive(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.disable"}));
    parent->SetActive(true);  // created only once
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.enable"}));
}

TEST_F(LifecycleTest, DisabledBehaviourIsCreatedButNotUpdated) {
    SceneObject* o = SceneObject::Create("o");
    auto* r = Add(o, "r");
    Take();
    r->SetEnabled(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.disable"}));
    Step();
    EXPECT_TRUE(Take().empty());
    // The start hook was not used up by the frame that passed while the behaviour was disabled. It
    // comes in the first frame that finds it enabled, before its first update.
    r->SetEnabled(true);
    Step(1, 0.01f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.enable", "r.start", "r.update", "r.late"}));
}

TEST_F(LifecycleTest, DestructionDuringAFrameIsDeferredToItsEnd) {
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b");
    auto* ra = Add(a, "a");
    Add(b, "b");
    Handle<SceneObject> hb(b);
    // The handle is tested before use, because it turns false once b is gone and the hook runs
    // again in any later frame.
    ra->onHook = [&](Recorder&, const std::string& hook) {
        if (hook == "update" && hb) Object::Destroy(hb.Get());
    };
    Take();
    Step(1, 0.01f);
    // b was asked to go during a's update: from then on it gets only its destruction hooks,
    // which run at the end of the frame.
    auto events = Take();
    // Last in the whole list, so it also comes after a's late update.
    EXPECT_EQ(events.back(), "b.destroy");
    EXPECT_EQ(std::count(events.begin(), events.end(), "b.late"), 0);
    EXPECT_FALSE(hb.Alive());
    EXPECT_EQ(SceneObject::Find("b"), nullptr);
}

TEST_F(LifecycleTest, DestroyingAParentTakesChildrenAndHandlesReportIt) {
    SceneObject* parent = SceneObject::Create("parent");
    SceneObject* child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    auto* r = Add(child, "c");
    Handle<SceneObject> hp(parent), hc(child);
    Handle<Recorder> hr(r);
    Take();
    // Only the parent is named, yet the child and the child's component go with it.
    Object::Destroy(parent);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.disable", "c.destroy"}));
    EXPECT_FALSE(hp.Alive());
    EXPECT_FALSE(hc.Alive());
    EXPECT_FALSE(hr.Alive());
    EXPECT_EQ(hr.Get(), nullptr);
    // Get answers null for a dead object, while the arrow operator throws, so a stale handle is
    // never followed.
    EXPECT_THROW(hr->label, std::runtime_error);
    EXPECT_EQ(engine->ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsForScaledTime) {
    SceneObject* o = SceneObject::Create("o");
    Handle<SceneObject> h(o);
    // Four steps reach 0.08 s and six reach 0.12 s. The test does not look at 0.10 s, where float
    // rounding could decide either way.
    Object::Destroy(o, 0.1f);
    Step(4, 0.02f);
    EXPECT_TRUE(h.Alive());
    Step(2, 0.02f);
    EXPECT_FALSE(h.Alive());
}

TEST_F(LifecycleTest, FailingHookIsLoggedAndTheFrameGoesOn) {
    SceneObject* o = SceneObject::Create("o");
    auto* bad = Add(o, "bad");
    Add(o, "good");
    // The failing component was added first, so the good one can get its update only if the
    // exception is caught per hook and the frame continues.
    bad->onHook = [](Recorder&, const std::string& hook) {
        if (hook == "update") throw std::runtime_error("boom");
    };
    Take();
    Step(1, 0.01f);
    auto events = Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "good.update"), events.end());
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Recorder.OnUpdate failed: boom"));
}

TEST_F(LifecycleTest, ApplicationEventsAndMessagesReachActiveComponents) {
    struct Listener : Behaviour {
        std::vector<std::string> got;
        void OnApplicationFocus(bool f) override { got.push_back(f ? "focus" : "blur"); }
        void OnApplicationPause(bool p) override { got.push_back(p ? "pause" : "resume"); }
        void OnApplicationQuit() override { got.push_back("quit"); }
        // The result tells the sender whether anyone handled the message. The cast needs exactly a
        // std::string, which is why the test wraps its literal: a plain "there" would arrive as a
        // const char* and make any_cast throw.
        bool OnMessage(std::string_view m, const std::any& a) override {
            if (m != "Hello") return false;
            got.push_back("hello " + std::any_cast<std::string>(a));
            return true;
        }
    };
    SceneObject* o = SceneObject::Create("o");
    auto* l = o->AddComponent<Listener>();
    engine->SetApplicationFocus(false);
    engine->SetApplicationPause(true);
    EXPECT_TRUE(o->SendMessage("Hello", std::string("there")));
    EXPECT_FALSE(o->SendMessage("Nobody"));
    engine->Quit();
    // A repeated request is harmless: the quit event below appears once.
    engine->Quit();
    EXPECT_EQ(l->got, (std::vector<std::string>{"blur", "pause", "hello there", "quit"}));
    EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(LifecycleTest, ASecondTransformAndBadClockValuesAreRefused) {
    SceneObject* o = SceneObject::Create("o");
    // A new object already has its Transform. A second one is refused both by type and by
    // registered name.
    EXPECT_THROW(o->AddComponent<Transform>(), std::logic_error);
    EXPECT_THROW(o->AddComponent("Transform"), std::logic_error);
    EXPECT_EQ(o->GetComponents<Transform>().size(), 1u);
    // NaN and infinity are ignored and the values in force stay: scale 1 and a fixed step of 0.02
    // s.
    Time::SetTimeScale(std::nanf(""));
    Time::SetFixedDeltaTime(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.02f);
}

TEST_F(LifecycleTest, TimeAdvancesWithScaleAndFrameCount) {
    Time::SetTimeScale(0.5f);
    Step(10, 0.1f);
    // Ten frames of 0.1 s are 1.0 s of real time but 0.5 s at half scale. DeltaTime is scaled as
    // well, so it reads 0.05.
    EXPECT_NEAR(Time::TimeSinceStart(), 0.5, 1e-6);
    EXPECT_NEAR(Time::RealtimeSinceStartup(), 1.0, 1e-6);
    EXPECT_EQ(Time::FrameCount(), 10);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.05f);
}
