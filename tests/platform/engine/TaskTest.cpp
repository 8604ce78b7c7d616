/*
 * Drives coroutine tasks and timed invocations by stepping the engine a known number of frames
 * with known time steps. A task runs up to its first wait inside StartTask, and later steps resume
 * it when its wait is over. The tests count calls or collect log lines, so a wake-up one frame
 * early or late changes the result.
 */
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/system/Time.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;
using corvanta::test::EngineTest;

namespace {

using TaskTest = EngineTest;

// The log is taken by reference and written after each wait, so the caller's vector must outlive
// the task.
Task Counter(std::vector<std::string>& log) {
    log.push_back("begin");
    co_await NextFrame{};
    log.push_back("frame " + std::to_string(Time::FrameCount()));
    co_await WaitSeconds(0.1);
    log.push_back("seconds " + std::to_string(Time::FrameCount()));
}

Task Child(std::vector<std::string>& log, bool fail) {
    log.push_back("child begin");
    co_await NextFrame{};
    if (fail) throw std::runtime_error("child failed");
    log.push_back("child end");
}

Task Parent(std::vector<std::string>& log, bool fail) {
    try {
        // An exception thrown in the child after its wait surfaces at this co_await, so an
        // ordinary catch block handles it and the line after it is skipped.
        co_await Child(log, fail);
        log.push_back("parent after child");
    } catch (const std::exception& e) {
        log.push_back(std::string("caught ") + e.what());
    }
}

}  // namespace

TEST_F(TaskTest, RunsAtOnceThenWaitsFramesAndSeconds) {
    std::vector<std::string> log;
    TaskId id = engine->StartTask(Counter(log));
    EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
    EXPECT_TRUE(engine->IsTaskRunning(id));
    Step(1, 0.02f);
    EXPECT_EQ(log.back(), "frame 1");
    Step(4, 0.02f);  // time 0.10: 0.08 since the wait began at 0.02
    EXPECT_EQ(log.size(), 2u);
    // This step brings time to 0.12, which is 0.10 after the wait began, so the task resumes in
    // frame 6.
    Step(1, 0.02f);
    EXPECT_EQ(log.back(), "seconds 6");
    EXPECT_FALSE(engine->IsTaskRunning(id));
}

TEST_F(TaskTest, RealSecondsIgnoreTimeScale) {
    Time::SetTimeScale(0.0f);
    bool done = false;
    // The lambda object is gone once this statement ends, while the task lives on. Passing the
    // flag as a parameter keeps the reference in the coroutine's own frame, where a capture would
    // dangle.
    engine->StartTask([](bool& d) -> Task {
        co_await WaitRealSeconds(0.05);
        d = true;
    }(done));
    Step(2, 0.02f);
    // Two steps make 0.04 real seconds, short of 0.05; the third reaches 0.06.
    EXPECT_FALSE(done);
    Step(1, 0.02f);
    EXPECT_TRUE(done);
}

TEST_F(TaskTest, SubTaskResultsAndErrorsReachTheParent) {
    for (bool fail : {false, true}) {
        std::vector<std::string> log;
        engine->StartTask(Parent(log, fail));
        Step(1);
        std::vector<std::string> expected = {"child begin"};
        expected.push_back(fail ? "caught child failed" : "child end");
        if (!fail) expected.push_back("parent after child");
        EXPECT_EQ(log, expected) << "fail=" << fail;
    }
}

TEST_F(TaskTest, PredicateWaitAndUncaughtErrorIsLogged) {
    int flag = 0;
    bool resumed = false;
    engine->StartTask([](int& f, bool& r) -> Task {
        co_await WaitUntil([&f] { return f == 2; });
        r = true;
        throw std::runtime_error("late failure");
    }(flag, resumed));
    Step();
    flag = 2;
    Step();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "late failure"));
}

TEST_F(TaskTest, TasksStopWithTheirOwnerAndOnRequest) {
    SceneObject* o = SceneObject::Create("o");
    int ticks = 0;
    auto loop = [](int& t) -> Task {
        for (;;) {
            ++t;
            co_await NextFrame{};
        }
    };
    engine->StartTask(loop(ticks), o);
    TaskId free = engine->StartTask(loop(ticks));
    Step(2);
    // Both loops tick once when started and once in each of the two steps, giving 2 * 3 = 6.
    EXPECT_EQ(ticks, 6);
    Object::Destroy(o);
    engine->StopTask(free);
    Step(3);
    EXPECT_EQ(ticks, 6);
    EXPECT_FALSE(engine->IsTaskRunning(free));
}

TEST_F(TaskTest, RepeatedInvocationStartsAtOnceAndCanBeCancelled) {
    int calls = 0;
    InvokeId id = engine->Invoke([&] { ++calls; }, 0.0f, 0.1f);
    Step(1, 0.02f);
    EXPECT_EQ(calls, 1);
    Step(5, 0.02f);  // time 0.12
    EXPECT_EQ(calls, 2);
    Step(5, 0.02f);  // time 0.22
    EXPECT_EQ(calls, 3);
    engine->CancelInvoke(id);
    Step(10, 0.02f);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(engine->IsInvoking(id));
}

TEST_F(TaskTest, InvocationCanCancelItselfAndStopsWithOwner) {
    SceneObject* o = SceneObject::Create("o");
    int owned = 0, self = 0;
    engine->Invoke([&] { ++owned; }, 0.0f, 0.02f, o);
    // Declared before the call because the lambda captures it by reference and reads it on its
    // second run, after the assignment.
    InvokeId id = 0;
    id = engine->Invoke(
        [&] {
            if (++self == 2) engine->CancelInvoke(id);
        },
        0.0f, 0.02f);
    Step(3);  // calls due at 0, 0.02, 0.04 and 0.06: the first frame also serves time 0
    Object::Destroy(o);
    Step(3);
    EXPECT_EQ(owned, 4);
    // Cancelling from inside the second call must suppress the calls still due, while the owned
    // invocation reaches four.
    EXPECT_EQ(self, 2);
}
