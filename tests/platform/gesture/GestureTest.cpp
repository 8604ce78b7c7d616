/*
 * Feeds scripted touches through Input, steps the engine frame by frame, and checks what the
 * gesture recognisers report. Add registers a recogniser whose handler writes each state change
 * into a shared event list, and Drag plays a whole finger stroke; most expectations are then
 * comparisons with that list. Touch input takes effect only when Frame runs, so each change of
 * touches is followed by at least one frame. Tests that need more than the text replace the
 * handler with their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Screen.h"
#include "platform/gesture/GestureManager.h"
#include "support/EngineFixture.h"

namespace corvanta::platform::gesture {
namespace {

using engine::Input;

class GestureTest : public test::EngineTest {
  protected:
    // Adds a recogniser whose handler logs "<kind> <state> (x, y)".
    template <class R>
    std::shared_ptr<R> Add() {
        // The handler captures the fixture, so it must not be called once the fixture is gone.
        auto r = std::make_shared<R>();
        r->SetHandler([this](GestureRecognizer& g) {
            events.push_back(std::string(g.KindName()) + " " + GestureStateName(g.State()) + " " +
                             g.FocusPoint().ToString());
        });
        gestures.AddRecognizer(r);
        return r;
    }
    void Frame(int n = 1) {
        // One step is 0.02 s, so Frame(10) stands for 0.2 s.
        for (int i = 0; i < n; ++i) engine->Step(0.02f);  // the input phase feeds the gestures
    }
    // One finger down at `from`, moved in `steps` frames to `to`, then lifted.
    void Drag(int id, engine::Vector2 from, engine::Vector2 to, int steps) {
        // Takes steps + 2 frames: one for the touch down, one per move and one for the lift. With
        // steps = 0 the finger goes down and up in place, which the tests use as a tap.
        Input::TouchDown(id, from);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            // The cast keeps i / steps from being an integer division: 60 px in 4 steps gives 15,
            // 30, 45 and 60.
            Input::TouchMove(id, from + (to - from) * (static_cast<float>(i) / steps));
            Frame();
        }
        Input::TouchUp(id, to);
        Frame();
    }

    // Bound while the fixture is being constructed, so the manager must already exist at that
    // point.
    GestureManager& gestures = *GestureManager::Instance();
    std::vector<std::string> events;
};

TEST_F(GestureTest, TapOrPanDependsOnTheMovementThreshold) {
    struct Case {
        float moved;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, {"Tap Ended (100.00, 100.00)"}},
        {10, {"Tap Ended (110.00, 100.00)"}},  // at the threshold: still a tap
        {11, {"Pan Began (111.00, 100.00)", "Pan Ended (111.00, 100.00)"}},  // tap fails, pan runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        auto tap = Add<TapRecognizer>();
        auto pan = Add<PanRecognizer>();
        events.clear();
        Drag(1, {100, 100}, {100 + c.moved, 100}, 1);
        Frame();
        EXPECT_EQ(events, c.expected);
        // Both go before the next row, or the old pair would log into its events as well.
        gestures.RemoveRecognizer(*tap);
        gestures.RemoveRecognizer(*pan);
    }
}

TEST_F(GestureTest, PanReportsDeltasAndDistanceEveryFrameUntilLifted) {
    auto pan = Add<PanRecognizer>();
    std::vector<engine::Vector2> deltas;
    // Replaces the logging handler from Add, as the text does not contain the delta.
    pan->SetHandler([&](GestureRecognizer&) { deltas.push_back(pan->Delta()); });
    Drag(3, {0, 0}, {0, 60}, 4);   // 15 px a frame
    ASSERT_EQ(deltas.size(), 5u);  // began, executing x3, ended
    // The first move of 15 px already passes the 10 px threshold, and its full length is reported,
    // not just the part beyond the threshold.
    EXPECT_FLOAT_EQ(deltas[0].y, 15.0f);
    EXPECT_FLOAT_EQ(deltas[3].y, 15.0f);
    // The lift happens where the last move ended, so the final call has no movement to report.
    EXPECT_FLOAT_EQ(deltas[4].y, 0.0f);
    EXPECT_FLOAT_EQ(pan->Distance().y, 60.0f);
}

TEST_F(GestureTest, LongPressBeginsAfterItsDurationAndEndsOnLift) {
    auto press = Add<LongPressRecognizer>();
    press->minDuration = 0.2f;
    auto tap = Add<TapRecognizer>();
    Input::TouchDown(0, {50, 60});
    // 0.2 s are 10 steps of 0.02 s. After 10 frames, counting the one that delivers the touch,
    // nothing may have been reported; the eleventh has to start the press.
    Frame(10);
    EXPECT_TRUE(events.empty());
    Frame();
    EXPECT_EQ(events, std::vector<std::string>{"LongPress Began (50.00, 60.00)"});
    // Holding still for 20 more frames adds no events, so the list ends with just the begin and
    // the end.
    Frame(20);
    Input::TouchUp(0, {50, 60});
    Frame();
    EXPECT_EQ(events.back(), "LongPress Ended (50.00, 60.00)");
    EXPECT_EQ(events.size(), 2u);  // the tap failed when the press began

    // Lifted before the duration: neither a long press nor (held too long for) a tap.
    events.clear();
    Input::TouchDown(0, {50, 60});
    Frame(5);
    Input::TouchUp(0, {50, 60});
    Frame(2);
    EXPECT_EQ(events, std::vector<std::string>{"Tap Ended (50.00, 60.00)"});
}

TEST_F(GestureTest, PinchScalesWithTheFingersAndRunsWithAPanWhenAllowed) {
    auto pinch = Add<PinchRecognizer>();
    auto pan = Add<PanRecognizer>();
    // Set on the pinch only, yet it lets both recognisers run on the same touches.
    pinch->RecognizeSimultaneouslyWith(*pan);
    std::vector<float> scales;
    pinch->SetHandler([&](GestureRecognizer& g) {
        if (g.State() == GestureState::Executing || g.State() == GestureState::Began)
            scales.push_back(pinch->ScaleMultiplier());
    });
    Input::TouchDown(7, {100, 100});
    Input::TouchDown(2, {200, 100});  // ids in any order
    Frame();
    Input::TouchMove(7, {50, 100});
    Input::TouchMove(2, {250, 100});  // 100 -> 200 px apart
    Frame();
    Input::TouchMove(7, {100, 100});
    Input::TouchMove(2, {200, 100});  // back to 100
    Frame();
    ASSERT_EQ(scales.size(), 2u);
    // The multiplier is relative to the previous frame: 200 / 100 = 2, then 100 / 200 = 0.5. A
    // scale kept since the start would read 1 here.
    EXPECT_FLOAT_EQ(scales[0], 2.0f);
    EXPECT_FLOAT_EQ(scales[1], 0.5f);
    EXPECT_EQ(pinch->FocusPoint().x, 150.0f);
    EXPECT_TRUE(pinch->IsRunning());
    // Both fingers shift by the same amount, so their distance stays at 100 px and only the pan
    // has something to follow.
    Input::TouchMove(7, {150, 200});
    Input::TouchMove(2, {250, 200});
    Frame();
    EXPECT_TRUE(pan->IsRunning());  // both at once

    // Without the permission the one that began first keeps the touches.
    Input::TouchUp(7, {150, 200});
    Input::TouchUp(2, {250, 200});
    Frame(2);
    // A new pinch, which was not given the permission the old one had.
    auto lonePinch = Add<PinchRecognizer>();
    gestures.RemoveRecognizer(*pinch);
    Input::TouchDown(1, {100, 100});
    Input::TouchDown(4, {200, 100});
    Frame();
    // Moving 30 px side by side starts the pan but leaves the finger distance at 100 px, so the
    // pan is first. The spread that follows comes too late for the pinch.
    Input::TouchMove(1, {100, 130});
    Input::TouchMove(4, {200, 130});
    Frame();
    EXPECT_TRUE(pan->IsRunning());
    Input::TouchMove(1, {50, 130});
    Frame();
    EXPECT_EQ(lonePinch->State(), GestureState::Failed);
}

TEST_F(GestureTest, TheFilterHookWithholdsABeginningTouchFromOneRecogniser) {
    auto tap = Add<TapRecognizer>();
    auto press = Add<LongPressRecognizer>();
    std::vector<std::string> asked;
    // Returning true withholds the touch. The filter is asked once per recogniser, in the order
    // they were added, and only when a touch begins.
    gestures.SetTouchFilter([&](GestureRecognizer& r, const engine::Vector2& p) {
        asked.push_back(std::string(r.KindName()) + " " + p.ToString());
        return p.y > 500;  // the "UI" is the top of the screen
    });
    Drag(0, {10, 600}, {10, 600}, 0);
    EXPECT_EQ(asked,
              (std::vector<std::string>{"Tap (10.00, 600.00)", "LongPress (10.00, 600.00)"}));
    EXPECT_TRUE(events.empty());
    Drag(0, {10, 100}, {10, 100}, 0);
    EXPECT_EQ(events, std::vector<std::string>{"Tap Ended (10.00, 100.00)"});
}

TEST_F(GestureTest, AttachedRecognisersSeeOnlyTouchesOnTheirObject) {
    engine::Screen::SetSize(200, 100);
    auto* camObject = engine::SceneObject::Create("camera");
    camObject->GetTransform()->SetPosition({0, 0, -10});
    auto* camera = camObject->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    // The size is half the visible height: 10 units high and, at 200 x 100 px, 20 wide, so 10 px
    // make one unit. The 2 x 2 box around (5, 0) therefore covers x from 140 to 160 px and y from
    // 40 to 60 px.
    camera->SetOrthographicSize(5);  // 20 x 10 world units on screen
    auto* house = engine::SceneObject::Create("house");
    house->GetTransform()->SetPosition({5, 0, 0});
    house->AddComponent<engine::BoxCollider2D>()->SetSize({2, 2});
    auto tap = Add<TapRecognizer>();
    tap->SetTarget(house, camera);
    Drag(0, {100, 50}, {100, 50}, 0);  // world (0, 0): beside the house
    EXPECT_TRUE(events.empty());
    Drag(0, {150, 50}, {150, 50}, 0);  // world (5, 0)
    EXPECT_EQ(events, std::vector<std::string>{"Tap Ended (150.00, 50.00)"});
}

TEST_F(GestureTest, BadTouchesAreRefusedWithoutCrashOrNaN) {
    auto tap = Add<TapRecognizer>();
    auto pan = Add<PanRecognizer>();
    auto pinch = Add<PinchRecognizer>();
    Input::TouchUp(9, {1, 1});  // ends without beginning
    Input::TouchMove(8, {1, 1});
    Frame();
    // A position that is not finite is refused at the touch down, so no finger is registered and
    // the count stays 0.
    Input::TouchDown(5, {NAN, 3});
    Input::TouchDown(6, {INFINITY, 3});
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_TRUE(log->Contains(engine::LogLevel::Warning, "touch down of finger 5 refused"));
    // A pinch whose fingers meet, then part again.
    Input::TouchDown(1, {100, 100});
    Input::TouchDown(2, {200, 100});
    Frame();
    // The distance goes 100, 0, 20, 40 px. At 0 there is nothing to divide by, so the scale is
    // left alone and the next usable distance becomes the new base: 40 / 20 = 2.
    Input::TouchMove(1, {150, 100});
    Input::TouchMove(2, {150, 100});
    Frame();
    Input::TouchMove(1, {140, 100});
    Input::TouchMove(2, {160, 100});
    Frame();
    Input::TouchMove(1, {130, 100});
    Input::TouchMove(2, {170, 100});
    Frame();
    EXPECT_TRUE(std::isfinite(pinch->ScaleMultiplier()));
    EXPECT_FLOAT_EQ(pinch->ScaleMultiplier(), 2.0f);  // from 20 to 40 px, not from 0
    EXPECT_TRUE(log->Contains("at the same point; the scale is left unchanged"));
    Input::TouchUp(1, {NAN, NAN});  // the lift still counts, at the last position
    Input::TouchUp(2, {170, 100});
    Frame(2);
    EXPECT_EQ(Input::TouchCount(), 0);
    // The handler prints the focus point, so a NaN that slipped through would appear in the event
    // text.
    for (const std::string& e : events) EXPECT_EQ(e.find("nan"), std::string::npos) << e;
    EXPECT_TRUE(std::isfinite(pan->FocusPoint().x));
}

TEST_F(GestureTest, DoubleTapWaitsInEndPendingAndAHandlerMayRemoveItsRecogniser) {
    auto tap = Add<TapRecognizer>();
    tap->tapsRequired = 2;
    // The first of two taps is held back: the recogniser waits and reports nothing until the
    // second arrives. The event then carries the position of the second tap.
    Drag(0, {10, 10}, {10, 10}, 0);
    EXPECT_EQ(tap->State(), GestureState::EndPending);
    Drag(0, {12, 10}, {12, 10}, 0);
    EXPECT_EQ(events, std::vector<std::string>{"Tap Ended (12.00, 10.00)"});
    Drag(0, {10, 10}, {10, 10}, 0);
    // 20 frames are 0.4 s, longer than the recogniser waits. It goes back to Possible without an
    // event, so the count stays at 1.
    Frame(20);  // no second tap in time
    EXPECT_EQ(tap->State(), GestureState::Possible);
    EXPECT_EQ(events.size(), 1u);

    auto once = Add<TapRecognizer>();
    // Removes the recogniser while the manager is still calling its handler. The local pointer
    // keeps the object alive, and afterwards only the double-tap recogniser is left.
    once->SetHandler([&](GestureRecognizer& g) { gestures.RemoveRecognizer(g); });
    Drag(0, {10, 10}, {10, 10}, 0);
    EXPECT_EQ(gestures.Recognizers().size(), 1u);
}

}  // namespace
}  // namespace corvanta::platform::gesture
