/*
 * Drives the engine's input layer by injecting touch, key and pointer events and then stepping one
 * frame at a time. Injected events wait in a queue until a frame's input phase applies them, and
 * the getters report the state of that frame. When one finger, key or button changes twice between
 * frames, the later change is held back for a following frame, so a quick press is still seen as
 * down and then up. Most tests are tables of such steps, run in order on one engine, so each row
 * depends on those before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/input/Input.h"

using namespace corvanta::platform::engine;

namespace {

// The tap test counts idle time in frames of this length, so a change here also moves its time
// limits.
constexpr float kDt = 1.0f / 30.0f;

// One frame of the current engine: its input phase applies what was injected.
void RunFrame(float dt) {
    Engine::Current().Step(dt);
}

class InputTest : public ::testing::Test {
  protected:
    // The input state belongs to the engine: a new one starts with none.
    void Restart() {
        // The old engine is destroyed before the new one is built. Assigning the new engine
        // directly would have both alive for a moment, because the right-hand side is made first.
        engine_.reset();
        engine_ = std::make_unique<Engine>();
    }
    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();

    // "id:Phase" for every touch of the frame, in order, e.g. "0:Began 1:Moved".
    static std::string Frame() {
        // Runs the frame itself, so calling it twice advances the input twice. A frame without
        // touches gives an empty string.
        RunFrame(kDt);
        std::string out;
        for (const Touch& t : Input::Touches()) {
            if (!out.empty()) out += ' ';
            out += std::to_string(t.fingerId) + ":" + TouchPhaseName(t.phase);
        }
        return out;
    }
};

}  // namespace

TEST_F(InputTest, TouchPhasesAcrossFrames) {
    // Each step injects, then one frame runs; the table lists what that frame reports.
    struct Step {
        std::function<void()> inject;
        const char* expected;
    };
    // A finger that ended or was cancelled is reported in that one frame and is gone from the list
    // in the next. Finger 3 stays down until the end of the table.
    const std::vector<Step> steps = {
        {[] {
             Input::TouchDown(0, {10, 10});
         },
         "0:Began"},
        {[] {}, "0:Stationary"},
        {[] {
             Input::TouchMove(0, {15, 12});
         },
         "0:Moved"},
        {[] {
             Input::TouchDown(1, {200, 200});
         },
         "0:Stationary 1:Began"},
        {[] {
             // Changes to different fingers do not wait for each other, so both show in the same
             // frame. Finger 0 also shifts from (15, 12) to (16, 12) as it lifts, but Ended wins
             // over Moved.
             Input::TouchMove(1, {210, 200});
             Input::TouchUp(0, {16, 12});
         },
         "0:Ended 1:Moved"},
        {[] {}, "1:Stationary"},
        {[] { Input::TouchCancel(1); }, "1:Canceled"},
        {[] {}, ""},
        // Down and up between two frames: Began now, Ended next, nothing lost.
        {[] {
             Input::TouchDown(2, {50, 50});
             Input::TouchUp(2, {50, 50});
         },
         "2:Began"},
        {[] {}, "2:Ended"},
        {[] {}, ""},
        // Lifted and put down again between frames: the old touch ends, the new one begins next.
        {[] {
             Input::TouchDown(3, {1, 1});
         },
         "3:Began"},
        {[] {
             Input::TouchUp(3, {1, 1});
             Input::TouchDown(3, {90, 90});
         },
         "3:Ended"},
        {[] {}, "3:Began"},
        // Events for fingers that are not down change nothing.
        {[] {
             Input::TouchMove(7, {1, 1});
             Input::TouchUp(8, {1, 1});
             Input::TouchCancel(9);
         },
         "3:Stationary"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].inject();
        EXPECT_EQ(Frame(), steps[i].expected) << "frame " << i;
    }
}

TEST_F(InputTest, TouchCarriesPositionDeltaAndFinalPosition) {
    Input::TouchDown(4, {10, 20});
    Input::TouchMove(4, {12, 25});  // moves in the Began frame only shift the start
    RunFrame(kDt);
    Touch t = Input::GetTouch(0);
    // The position is already the moved one, yet the delta stays zero because the touch has no
    // earlier frame to be measured from.
    EXPECT_EQ(t.position, Vector2(12, 25));
    EXPECT_EQ(t.deltaPosition, Vector2(0, 0));
    EXPECT_EQ(t.tapCount, 1);

    Input::TouchMove(4, {20, 25});
    Input::TouchMove(4, {30, 30});  // several moves in one frame add up
    RunFrame(0.05f);
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    // Measured from the last frame's position: (30, 30) - (12, 25) = (18, 5). The stop at (20, 25)
    // is not seen on its own.
    EXPECT_EQ(t.deltaPosition, Vector2(18, 5));
    EXPECT_FLOAT_EQ(t.deltaTime, 0.05f);

    Input::TouchUp(4, {31, 33});
    RunFrame(kDt);
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Ended);
    EXPECT_EQ(t.position, Vector2(31, 33));
    // The lift position counts as a last movement: (31, 33) - (30, 30) = (1, 3).
    EXPECT_EQ(t.deltaPosition, Vector2(1, 3));
    // The argument is an index into this frame's touches, not a finger id. Finger 4 is the single
    // touch, so 0 is the one valid index.
    EXPECT_THROW(Input::GetTouch(1), std::out_of_range);
    EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);
}

TEST_F(InputTest, QuickTapsAtOnePlaceCount) {
    // The count is read in the frame where the finger goes down, and the finger is lifted in the
    // next. With one idle frame, two taps therefore begin three frames apart, or 0.1 s.
    auto tap = [](Vector2 at, int idleFrames) {
        for (int i = 0; i < idleFrames; ++i) RunFrame(kDt);
        Input::TouchDown(0, at);
        RunFrame(kDt);
        const int count = Input::GetTouch(0).tapCount;
        Input::TouchUp(0, at);
        RunFrame(kDt);
        return count;
    };
    EXPECT_EQ(tap({100, 100}, 0), 1);
    // About 5.4 units from the first tap, which is near enough to continue the series. A tap that
    // is too far or too late starts again at 1.
    EXPECT_EQ(tap({105, 102}, 1), 2);
    EXPECT_EQ(tap({105, 102}, 1), 3);
    EXPECT_EQ(tap({400, 400}, 1), 1);   // too far
    // Same place as the tap before, so time alone breaks the series: 30 idle frames plus the down
    // and up frames make 32, a little over a second.
    EXPECT_EQ(tap({400, 400}, 30), 1);  // too late (a second)
}

TEST_F(InputTest, KeysAndPointerButtonsReportDownHeldUpPerFrame) {
    struct Step {
        std::function<void()> inject;
        bool held, down, up;
    };
    // The same table for a key and a pointer button.
    auto run = [](const char* what, auto press, auto release, auto held, auto down, auto up) {
        // Down and up are true for a single frame, while held lasts from the press until the
        // release is applied. In the last group three changes arrive at once and are spread over
        // three frames: down, up, down.
        const std::vector<Step> steps = {
            {press, true, true, false},
            {[] {}, true, false, false},
            {press, true, false, false},  // repeated down while held
            {release, false, false, true},
            {[] {}, false, false, false},
            {release, false, false, false},  // up without down
            {[&] {
                 press();
                 release();
             },
             true, true, false},          // both between two frames: down now ...
            {[] {}, false, false, true},  // ... up next
            {[&] {
                 press();
                 release();
                 press();
             },
             true, true, false},
            {[] {}, false, false, true},
            {[] {}, true, true, false},
        };
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i].inject();
            RunFrame(kDt);
            EXPECT_EQ(held(), steps[i].held) << what << " frame " << i;
            EXPECT_EQ(down(), steps[i].down) << what << " frame " << i;
            EXPECT_EQ(up(), steps[i].up) << what << " frame " << i;
        }
    };
    run(
        "key", [] { Input::KeyDown(KeyCode::Escape); }, [] { Input::KeyUp(KeyCode::Escape); },
        [] { return Input::GetKey(KeyCode::Escape); },
        [] { return Input::GetKeyDown(KeyCode::Escape); },
        [] { return Input::GetKeyUp(KeyCode::Escape); });
    // The key run ends with Escape still held, so the button run gets a fresh engine.
    Restart();
    run(
        "button", [] { Input::PointerButtonDown(1); }, [] { Input::PointerButtonUp(1); },
        [] { return Input::GetPointerButton(1); }, [] { return Input::GetPointerButtonDown(1); },
        [] { return Input::GetPointerButtonUp(1); });
}

TEST_F(InputTest, KeysAreIndependentAndAnyKeySeesThem) {
    Input::KeyDown(KeyCode::A);
    Input::KeyDown(KeyCode::Space);
    Input::KeyUp(KeyCode::A);  // waits a frame; Space is not held back by it
    RunFrame(kDt);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::AnyKeyDown());
    EXPECT_FALSE(Input::GetKey(KeyCode::B));
    Input::KeyUp(KeyCode::Space);
    RunFrame(kDt);
    // The release of A was injected before the first frame but is applied in the second, together
    // with that of Space.
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::AnyKey());
    // Unknown keys and buttons answer false, unlike GetTouch, which throws for a bad index.
    EXPECT_FALSE(Input::GetKey(KeyCode::None));
    EXPECT_FALSE(Input::GetKey(static_cast<KeyCode>(9999)));
    EXPECT_FALSE(Input::GetPointerButton(7));
}

TEST_F(InputTest, EventsWaitForBeginFrame) {
    Input::TouchDown(0, {1, 1});
    Input::KeyDown(KeyCode::Return);
    Input::SetPointerPosition({5, 6});
    // The getters still show the state before the injection, since no frame has run yet.
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_FALSE(Input::GetKey(KeyCode::Return));
    EXPECT_EQ(Input::PointerPosition(), Vector2(0, 0));
    RunFrame(kDt);
    EXPECT_EQ(Input::TouchCount(), 1);
    EXPECT_TRUE(Input::GetKey(KeyCode::Return));
    EXPECT_EQ(Input::PointerPosition(), Vector2(5, 6));
}

TEST_F(InputTest, PointerCanStandInForFingerZero) {
    // While this is on, button 0 acts as finger 0 and pointer movement becomes touch movement. The
    // button's own state is still reported, as the check of its release below shows.
    Input::SetSimulateTouchesFromPointer(true);
    Input::SetPointerPosition({10, 10});
    Input::PointerButtonDown(0);
    RunFrame(kDt);
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(10, 10));
    Input::SetPointerPosition({20, 10});
    RunFrame(kDt);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    Input::PointerButtonUp(0);
    RunFrame(kDt);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // The release carries no position of its own, so the touch ends where the pointer was last.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(20, 10));
    EXPECT_TRUE(Input::GetPointerButtonUp(0));
    // Other buttons do not touch.
    Input::PointerButtonDown(1);
    RunFrame(kDt);
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, WithoutMultiTouchASecondFingerIsIgnored) {
    Input::SetMultiTouchEnabled(false);
    // The order matters: finger 0 goes down first and takes the single place.
    Input::TouchDown(0, {1, 1});
    Input::TouchDown(1, {2, 2});
    EXPECT_EQ(Frame(), "0:Began");
    Input::TouchMove(1, {3, 3});
    Input::TouchUp(0, {1, 1});
    EXPECT_EQ(Frame(), "0:Ended");
    // Finger 1 was ignored when it first went down and is not picked up later, so it needs a new
    // press once finger 0 has ended.
    Input::TouchDown(1, {2, 2});
    EXPECT_EQ(Frame(), "1:Began");
}

TEST(KeyCode, NamesParse) {
    struct Case {
        const char* name;
        KeyCode key;
    };
    const Case cases[] = {
        {"escape", KeyCode::Escape},
        {"ESC", KeyCode::Escape},
        {"back", KeyCode::Escape},
        {"a", KeyCode::A},
        {"Z", KeyCode::Z},
        {"space", KeyCode::Space},
        {"return", KeyCode::Return},
        {"enter", KeyCode::Return},
        {"up_arrow", KeyCode::UpArrow},
        {"left", KeyCode::LeftArrow},
        {"1", KeyCode::Alpha1},
        {"alpha0", KeyCode::Alpha0},
        {"f12", KeyCode::F12},
        {"F1", KeyCode::F1},
        {"menu", KeyCode::Menu},
        {",", KeyCode::Comma},
        {"ctrl", KeyCode::LeftControl},
        {"backspace", KeyCode::Backspace},
    };
    // Case does not matter, and several names may lead to one key, such as "return" and "enter".
    for (const Case& c : cases) EXPECT_EQ(ParseKeyCode(c.name), c.key) << c.name;
    // The whole name has to match, so "escapee" is not read as escape. "none" is refused even
    // though KeyCode::None exists.
    for (const char* bad : {"", "none", "f13", "!", "escapee"})
        EXPECT_FALSE(ParseKeyCode(bad).has_value()) << bad;
    // Each code from 1 up to Count must have a name that parses back to it. A key added to the
    // enum without such a name fails here.
    for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k) {
        auto key = static_cast<KeyCode>(k);
        EXPECT_EQ(ParseKeyCode(KeyCodeName(key)), key) << KeyCodeName(key);
    }
}

TEST_F(InputTest, InjectionFromAnotherThreadLosesNothing) {
    constexpr int kPresses = 500;
    std::thread producer([] {
        for (int i = 0; i < kPresses; ++i) {
            Input::KeyDown(KeyCode::Space);
            Input::KeyUp(KeyCode::Space);
        }
    });
    int downs = 0, ups = 0;
    // One change a frame means that 500 presses and releases need about 1000 frames. The bound of
    // 5000 ends the loop if events are lost, and the counts below then fail.
    for (int frame = 0; frame < 10 * kPresses && ups < kPresses; ++frame) {
        RunFrame(kDt);
        downs += Input::GetKeyDown(KeyCode::Space);
        ups += Input::GetKeyUp(KeyCode::Space);
        // The producer can overlap just the first frame, and the join happens once because the
        // loop always enters frame 0. From then on the queue holds all remaining changes.
        if (frame == 0) producer.join();  // the rest drains from the queue, a change a frame
    }
    EXPECT_EQ(downs, kPresses);
    EXPECT_EQ(ups, kPresses);
}
