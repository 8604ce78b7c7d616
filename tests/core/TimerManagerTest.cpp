// The timer manager: its period on the frame loop, the entry flags and failing targets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "boot/HostLuaClasses.h"
#include "core/TimerManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "support/EngineFixture.h"

namespace corvanta {
namespace {

using platform::engine::LogLevel;
using platform::engine::SceneObject;

// Stands in as a timer target: it counts its calls and can run extra code inside a tick.
class Counter : public platform::engine::Behaviour, public ITimerBehaviour {
    CORVANTA_COMPONENT(Counter, platform::engine::Behaviour)
  public:
    void TimerUpdate() override {
        ++calls;
        // Calling an empty std::function throws, so the hook is optional only through this check.
        if (onTick) onTick();
    }
    int calls = 0;
    std::function<void()> onTick;
};

class TimerTest : public test::EngineTest {
  protected:
    TimerTest() {
        owner = SceneObject::Create("GameManager");
        timer = owner->AddComponent<TimerManager>();
    }
    // Makes a fresh object with a counter and hands the counter back through the reference. The
    // entry is not registered yet; the test does that itself.
    std::shared_ptr<TimerInfo> Entry(Counter*& counter, const std::string& name = "c") {
        counter = SceneObject::Create(name)->AddComponent<Counter>();
        return std::make_shared<TimerInfo>(name, counter);
    }
    // Steps whole seconds of frames.
    void Seconds(float seconds, float dt = 0.05f) {
        // Rounds to the nearest frame, since a float division can land just below a whole number:
        // 3 s at 0.05 s are 60 frames.
        Step(static_cast<int>(seconds / dt + 0.5f), dt);
    }

    SceneObject* owner = nullptr;
    TimerManager* timer = nullptr;
};

TEST_F(TimerTest, TicksInTheFirstFrameThenOncePerSecond) {
    Counter* c = nullptr;
    timer->AddTimerEvent(Entry(c));
    Step();
    EXPECT_EQ(c->calls, 1);
    EXPECT_FLOAT_EQ(timer->Interval(), 1.0f);
    // Three more periods on top of the call in the first frame make four.
    Seconds(3);
    EXPECT_EQ(c->calls, 4);
    EXPECT_EQ(timer->Objects().front()->tick, 4);
}

TEST_F(TimerTest, AShorterPeriodReplacesTheRunningOne) {
    Counter* c = nullptr;
    timer->AddTimerEvent(Entry(c));
    Step();
    timer->StartTimer(0.5f);
    EXPECT_FLOAT_EQ(timer->Interval(), 0.5f);
    // Cleared after the restart, so only calls made at the new period count.
    c->calls = 0;
    Seconds(2);
    // At once, then twice per second; not the old rate on top of the new one.
    EXPECT_EQ(c->calls, 5);

    timer->StopTimer();
    EXPECT_FALSE(timer->IsRunning());
    // Two seconds would bring four calls at the last period, so an unchanged count shows the stop.
    Seconds(2);
    EXPECT_EQ(c->calls, 5);

    // A period of zero is refused: it logs an error, does not start the stopped timer and leaves
    // the last valid interval in place.
    timer->StartTimer(0.0f);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "period must be a positive"));
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_FLOAT_EQ(timer->Interval(), 0.5f);
}

// Removing and stopping differ: resuming takes back a removal, so the entry is called and stays,
// but it does not lift a stop.
TEST_F(TimerTest, FlagsDecideWhoIsCalledAndWhoLeaves) {
    using Action = std::function<void(TimerManager&, const std::shared_ptr<TimerInfo>&)>;
    const struct {
        const char* name;
        Action before;  // between registration and the tick
        // Expected both from the counter and from the entry's own tick, which must agree.
        int calls;
        bool stays;
        bool stopped;
    } cases[] = {
        {"added twice", [](auto& m, auto& i) { m.AddTimerEvent(i); }, 1, true, false},
        {"removed", [](auto& m, auto& i) { m.RemoveTimerEvent(i); }, 0, false, false},
        {"removed then resumed",
         [](auto& m, auto& i) {
             m.RemoveTimerEvent(i);
             m.ResumeTimerEvent(i);
         },
         1, true, false},
        {"stopped then resumed",
         [](auto& m, auto& i) {
             m.StopTimerEvent(i);
             m.ResumeTimerEvent(i);
         },
         0, true, true},
    };
    for (const auto& c : cases) {
        // A new manager for each case keeps entries of earlier cases out of the size checks.
        auto* manager = SceneObject::Create("M")->AddComponent<TimerManager>();
        Counter* counter = nullptr;
        auto info = Entry(counter);
        manager->AddTimerEvent(info);
        c.before(*manager, info);
        // Still one entry in every case: a second add is ignored, and a removal only marks the
        // entry until the tick.
        EXPECT_EQ(manager->Objects().size(), 1u) << c.name;
        // Runs one tick directly, with no frame and no period involved.
        manager->Run();
        EXPECT_EQ(counter->calls, c.calls) << c.name;
        EXPECT_EQ(info->tick, c.calls) << c.name;
        EXPECT_EQ(manager->Objects().size(), c.stays ? 1u : 0u) << c.name;
        EXPECT_EQ(info->stop, c.stopped) << c.name;
    }
}

// Both calls look for the entry among the registered ones first, so a foreign entry keeps its
// flags.
TEST_F(TimerTest, FlagsOfUnregisteredEntriesAreLeftAlone) {
    Counter* c = nullptr;
    auto info = Entry(c);
    timer->RemoveTimerEvent(info);
    timer->StopTimerEvent(info);
    EXPECT_FALSE(info->delete_);
    EXPECT_FALSE(info->stop);
}

TEST_F(TimerTest, EntriesAddedDuringATickAreCalledInIt) {
    Counter* first = nullptr;
    Counter* late = nullptr;
    auto lateInfo = Entry(late, "late");
    timer->AddTimerEvent(Entry(first, "first"));
    // The list grows while the tick walks it, so the walk must cope with an entry appended behind
    // the current one.
    first->onTick = [&] { timer->AddTimerEvent(lateInfo); };
    timer->Run();
    EXPECT_EQ(late->calls, 1);
}

TEST_F(TimerTest, ATargetThatIsNoTimerBehaviourEndsTheTickBeforeTheRemovals) {
    Counter* before = nullptr;
    Counter* after = nullptr;
    auto leaving = Entry(before, "before");
    timer->AddTimerEvent(leaving);
    // The target is a plain scene object, which has no TimerUpdate to call.
    timer->AddTimerEvent(std::make_shared<TimerInfo>("plain", SceneObject::Create("Plain")));
    timer->AddTimerEvent(Entry(after, "after"));
    // Marks the first entry, so the tick has a removal pending when it fails at the second.
    timer->RemoveTimerEvent(leaving);

    // The exception leaves the tick at the second entry: the third is not reached, and neither is
    // the step that drops marked entries, so all three remain.
    EXPECT_THROW(timer->Run(), std::runtime_error);
    EXPECT_EQ(after->calls, 0);
    EXPECT_EQ(timer->Objects().size(), 3u);  // the marked entry is still there

    // On the frame loop the failure is logged and the next period runs again.
    Step();
    EXPECT_TRUE(log->Contains(LogLevel::Error, "timer 'plain' is not a timer behaviour"));
    // One more period fails at the same entry again, so the counter behind it stays at zero.
    Seconds(1);
    EXPECT_EQ(after->calls, 0);
    EXPECT_EQ(before->calls, 0);
}

TEST_F(TimerTest, DestroyedTargetsAreDroppedWithoutACall) {
    Counter* c = nullptr;
    auto info = Entry(c);
    timer->AddTimerEvent(info);
    // Immediate destruction makes the target invalid before the tick, which must drop the entry
    // without raising its tick count.
    SceneObject::DestroyImmediate(c->Owner());
    timer->Run();
    EXPECT_EQ(info->tick, 0);
    EXPECT_TRUE(timer->Objects().empty());
}

TEST_F(TimerTest, ScriptsRegisterTablesAndReadTheFlags) {
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    lua.SetGlobal("timer", timer);
    // A Lua table with a TimerUpdate function serves as target. Adding the same entry twice must
    // register it once, and setting Interval has to reach the C++ side.
    lua.DoString(R"(
        target = { n = 0 }
        function target:TimerUpdate() self.n = self.n + 1 end
        info = Corvanta.TimerInfo.New("script", target)
        timer:AddTimerEvent(info)
        timer:AddTimerEvent(info)
        timer.Interval = 2
    )");
    EXPECT_FLOAT_EQ(timer->Interval(), 2.0f);
    ASSERT_EQ(timer->Objects().size(), 1u);
    timer->Run();
    timer->Run();
    // The removal shows at once as the delete flag, while the two ticks before it have raised both
    // the table's own count and the entry's tick to 2.
    EXPECT_EQ(lua.DoString(R"(
        timer:RemoveTimerEvent(info)
        return target.n .. " " .. info.tick .. " " .. tostring(info.delete) .. " " .. info.className
    )")
                  .front()
                  .AsString(),
              "2 2 true script");
    // The marked entry is dropped in this tick without being called, so the script's count stays
    // at 2.
    timer->Run();
    EXPECT_TRUE(timer->Objects().empty());
    EXPECT_EQ(lua.DoString("return target.n").front().AsNumber(), 2);
}

}  // namespace
}  // namespace corvanta
