/*
 * Checks the support scripts against a running engine: vector maths, events, the frame beats,
 * coroutines and the json, string and reflection helpers. The fixture starts a Lua state; tests
 * that depend on frames also call StartPump, which adds a component to a scene object and hands it
 * the state. From then on each Step drives the beats and resumes waiting coroutines. Scripts leave
 * their findings in globals, which the host reads between steps.
 */
#include <string>

#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/lua/LuaFramePump.h"
#include "platform/lua/LuaTaskBridge.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// A headless engine with a started Lua state (support scripts loaded from the source folder).
class LuaScriptsTest : public corvanta::test::EngineTest {
  protected:
    // The platform types are not registered here, so these tests rely only on what the started
    // state and its support scripts provide.
    LuaScriptsTest() {
        loader.SetSupportFolder(
            (corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(state);
        state.Start();
    }
    LuaValue Eval(const std::string& code) {
        auto r = state.DoString(code, "test");
        return r.empty() ? LuaValue() : r.front();
    }
    // Needed before any test that waits for frames. The pump gets its state before the bridge is
    // registered with both of them.
    void StartPump() {
        auto* host = engine::SceneObject::Create("GameManager");
        pump = host->AddComponent<LuaFramePump>();
        pump->SetLuaState(state);
        bridge.Register(state, pump);
    }

    // Members are destroyed in reverse order, so the bridge goes before the state it is registered
    // with, and the state before its loader.
    LuaFileLoader loader;
    LuaState state;
    LuaTaskBridge bridge;
    // Not owned here: it points at a component on a scene object and must not be used once that
    // component is destroyed.
    LuaFramePump* pump = nullptr;
};

// Host operations scripts wait for.
struct Operation {
    // Set by the test from outside, to play a host operation finishing between two frames.
    bool done = false;
    bool IsDone() const { return done; }
};

TEST_F(LuaScriptsTest, ValueTypesMatchTheEngineMath) {
    // One call returns seven results, which are compared in the same order with the engine's own
    // answers for the same inputs. The rotation turns by t * 90 = 22.5 degrees around b, which is
    // not of unit length, so both sides must treat such an axis alike.
    LuaFunction f =
        Eval(
            "return function(a, b, t) return a + b, a - b, a * t, Vector3.Lerp(a, b, t),"
            " Vector3.Cross(a, b), b:Normalized(), Quaternion.AngleAxis(t * 90, b) * a end")
            .AsFunction();
    const Vector3 a(1, 2, 3), b(0, 4, -2);
    const float t = 0.25f;
    auto r = f.Call(a, b, t);
    ASSERT_EQ(r.size(), 7u);
    const Vector3 expected[] = {a + b,
                                a - b,
                                a * t,
                                Vector3::Lerp(a, b, t),
                                Vector3::Cross(a, b),
                                b.Normalized(),
                                Quaternion::AngleAxis(t * 90, b) * a};
    // Turns each generic result into a Vector3 by passing it through Lua once more.
    LuaFunction id = Eval("return function(v) return v end").AsFunction();
    for (std::size_t i = 0; i < r.size(); ++i) {
        const Vector3 got = id.Invoke<Vector3>(r[i]);
        // A tolerance is needed because the script and the engine may round differently.
        EXPECT_NEAR(got.x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(got.y, expected[i].y, 1e-4) << i;
        EXPECT_NEAR(got.z, expected[i].z, 1e-4) << i;
    }
    // Values pushed by the host carry the metatable, with methods and approximate equality.
    state.SetGlobal("v", Vector3(3, 4, 0));
    // The vector (3, 4, 0) has length 5, and a z that differs by 1e-7 must still compare as equal.
    EXPECT_EQ(Eval("return tostring(v) .. ' ' .. v:Magnitude() .. ' ' .. tostring(v == "
                   "Vector3.New(3, 4, 1e-7))")
                  .AsString(),
              "(3.00, 4.00, 0.00) 5 true");
    // Constants are fresh copies.
    EXPECT_EQ(Eval("local z = Vector3.zero z.x = 5 return Vector3.zero.x").AsNumber(), 0);
}

TEST_F(LuaScriptsTest, EventsAreSafeToFailAndToChangeWhileCalled) {
    // In the first call the first handler removes the third and adds a new one: the removed
    // handler no longer runs, the new one has to wait, and the failing one in between is only
    // reported. In the second call the handler added during the first runs at the end, and another
    // is added that has not run yet.
    auto r = state.DoString(R"(
        local log = {}
        print_error = function(msg) log[#log + 1] = 'error' end
        local e = require('core/Event').Event.New('test')
        local second
        e:Add(function() log[#log + 1] = 'a'; e:Remove(second); e:Add(function() log[#log + 1] = 'late' end) end)
        e:Add(function() error('bad handler') end)
        second = e:Add(function() log[#log + 1] = 'b' end)
        e:Call()
        e:Call()
        return table.concat(log, ','), e:Count()
    )");
    EXPECT_EQ(r[0].AsString(), "a,error,a,error,late");
    // The four left are the first handler, the failing one and the two added during the calls;
    // removing the third a second time did no harm.
    EXPECT_EQ(r[1].AsNumber(), 4);
}

TEST_F(LuaScriptsTest, FramePumpFiresTheBeats) {
    StartPump();
    // The counters are globals because the host reads them by name afterwards.
    Eval(
        "frames, late, fixed, total = 0, 0, 0, 0\n"
        "UpdateBeat:Add(function(dt) frames = frames + 1 total = total + dt end)\n"
        "LateUpdateBeat:Add(function() late = late + 1 end)\n"
        "FixedUpdateBeat:Add(function(step) fixed = fixed + 1 end)");
    Step(5, 0.04f);  // two fixed steps of 0.02 s per frame
    EXPECT_EQ(state.GetGlobal<int>("frames"), 5);
    EXPECT_EQ(state.GetGlobal<int>("late"), 5);
    EXPECT_EQ(state.GetGlobal<int>("fixed"), 10);
    // Five frames of 0.04 s make 0.2 s; the comparison allows for rounding in the sum.
    EXPECT_NEAR(state.GetGlobal<double>("total"), 0.2, 1e-5);
    // A closed state leaves the pump idle, not crashing.
    state.Close();
    Step(2);
}

TEST_F(LuaScriptsTest, CoroutinesWaitForFramesSecondsConditionsAndHostOperations) {
    StartPump();
    Operation op;
    // The class is registered before the pointer is handed over, so that the script can call
    // IsDone on it.
    state.Globals().Class<Operation>("Operation").Method("IsDone", &Operation::IsDone);
    // Passed by address, so a later change to op.done in this test is seen by the waiting
    // coroutine.
    state.SetGlobal("op", &op);
    // Each coroutine runs at once up to its first wait, which is why s0 is recorded before any
    // frame. The last one is stopped while still waiting, so its mark must not appear.
    Eval(R"(
        trace = {}
        local function mark(s) trace[#trace + 1] = s end
        coroutine.start(function() mark('s0') coroutine.step(2) mark('s2') end)
        coroutine.start(function() coroutine.wait(0.1) mark('w') end)
        coroutine.start(function() coroutine.waitUntil(function() return flag end) mark('u') end)
        coroutine.start(function() coroutine.waitFor(op) mark('op') end)
        stopped = coroutine.start(function() coroutine.step(1) mark('never') end)
        coroutine.stop(stopped)
    )");
    // Joins the marks in the order they were made, each followed by a space, so that the order of
    // resuming is checked as well.
    auto trace = [&] {
        std::string s;
        LuaTable t = state.GetTable("trace");
        for (int i = 1; i <= t.Length(); ++i) s += t.Get<std::string>(i) + " ";
        return s;
    };
    EXPECT_EQ(trace(), "s0 ");
    // The second frame ends step(2). Only 0.04 s have passed, so the wait of 0.1 s goes on.
    Step(2, 0.02f);
    EXPECT_EQ(trace(), "s0 s2 ");
    Eval("flag = true");
    Step(1, 0.02f);
    EXPECT_EQ(trace(), "s0 s2 u ");
    Step(2, 0.02f);  // 0.1 s reached in the fifth frame
    EXPECT_EQ(trace(), "s0 s2 u w ");
    // Setting the field wakes nothing by itself; the coroutine goes on in the next frame, when the
    // operation is asked again.
    op.done = true;
    Step(1);
    EXPECT_EQ(trace(), "s0 s2 u w op ");
    // Finished and stopped coroutines must both be gone from the scheduler's count.
    EXPECT_EQ(Eval("return require('core/Coroutine').Count()").AsNumber(), 0);
    // A failing coroutine is reported and dropped; the others go on.
    Eval(
        "print_error = function(m) failed = m end\n"
        "coroutine.start(function() coroutine.step() error('kaput') end)\n"
        "coroutine.start(function() coroutine.step(2) mark2 = true end)");
    // By the second frame the first coroutine has failed and the other has finished its two steps,
    // so both outcomes can be read.
    Step(2);
    EXPECT_NE(state.GetGlobal<std::string>("failed").find("kaput"), std::string::npos);
    EXPECT_TRUE(state.GetGlobal<bool>("mark2"));
    // The bridge's task stops with its runner.
    engine::Object::DestroyImmediate(pump);
    EXPECT_FALSE(bridge.IsRunning());
}

TEST_F(LuaScriptsTest, JsonHelperAndReflection) {
    EXPECT_EQ(Eval("return json.encode({a = 1})").AsString(), "{\"a\":1}");
    // The helper answers broken text with nil instead of raising an error.
    EXPECT_TRUE(Eval("return json.decode('{') == nil").AsBool());
    // The second argument is the fallback; the text is valid here, so the decoded array is used
    // and its second element is 2.
    EXPECT_EQ(Eval("return json.decodeOr('[1,2]', {}) [2]").AsNumber(), 2);
    EXPECT_EQ(Eval("return reflection.typeof(Vector3.New()) .. reflection.typeof(1)").AsString(),
              "Vector3number");
    // The empty piece between the two commas is kept, so four parts come back.
    EXPECT_EQ(Eval("return table.concat(string.split('a,b,,c', ','), '|')").AsString(), "a|b||c");
}

}  // namespace
}  // namespace corvanta::platform::lua::test
