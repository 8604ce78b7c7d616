/*
 * Tweens are created on scene transforms, a camera or a plain float, then driven by stepping the
 * engine in fixed frames. After a known number of frames the tests compare the value with the one
 * worked out from duration and curve, and check callback counts and the tween's state. Tweens
 * created between frames advance from the next step on, which the frame counts rely on. Ending
 * tweens by target or all together goes through the same system that steps them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Time.h"
#include "platform/tween/Tweens.h"
#include "support/EngineFixture.h"

namespace eng = corvanta::platform::engine;
using namespace corvanta::platform::tween;
using eng::Quaternion;
using eng::Vector3;

namespace {

// At 0.02 s a frame, 50 steps are one second. The step counts and the expected halfway values
// below depend on it.
constexpr float kDt = 0.02f;

class TweenTest : public corvanta::test::EngineTest {
  protected:
    // The returned pointer does not own the transform; a test that destroys the object must hold a
    // shared pointer to go on using it.
    eng::Transform* NewTransform(const char* name = "Object") {
        return eng::SceneObject::Create(name)->GetTransform();
    }
    TweenSystem& System() { return TweenSystem::Current(); }
};

// For values in mid-run, where float steps add up. End values are mostly compared with ==, because
// a finished tween sets its end exactly.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST_F(TweenTest, MoveRunsItsDurationWithCallbacksAndEndsExactlyAtTheEnd) {
    eng::Transform* t = NewTransform();
    int updates = 0, completions = 0;
    TweenPtr tween = Tweens::Move(t, Vector3(10, 0, 0), 1.0f);
    tween->SetEase(Ease::Linear).OnUpdate([&] { ++updates; }).OnComplete([&] {
        ++completions;
        // The tween has ended before its completion callback runs.
        EXPECT_FALSE(tween->IsActive());
    });
    EXPECT_TRUE(tween->IsActive());
    // Active as soon as it is made, but playing only once a frame has stepped it.
    EXPECT_FALSE(tween->IsPlaying());
    Step(25, kDt);
    ExpectNear(t->Position(), Vector3(5, 0, 0));
    EXPECT_EQ(updates, 25);
    // 49 frames are 0.98 s, so completion has to wait for the 50th.
    Step(24, kDt);
    EXPECT_EQ(completions, 0);
    Step(1, kDt);
    EXPECT_EQ(t->Position(), Vector3(10, 0, 0));
    EXPECT_EQ(updates, 50);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_EQ(System().ActiveCount(), 0);
    // Further frames must not call the callbacks of an ended tween again.
    Step(5, kDt);
    EXPECT_EQ(updates, 50);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, ATweenMadeInsideAFrameStartsInTheNextOne) {
    eng::Transform* t = NewTransform();
    TweenPtr tween;
    // Invoke with no delay runs the lambda inside the next Step, which puts the creation in the
    // middle of a frame.
    eng::Engine::Current().Invoke(
        [&] {
            // SetEase returns a reference for chaining; shared_from_this turns it back into an
            // owning pointer.
            tween =
                Tweens::Move(t, Vector3(1, 0, 0), 0.1f)->SetEase(Ease::Linear).shared_from_this();
        },
        0.0f);
    Step(1, kDt);
    ASSERT_TRUE(tween);
    EXPECT_FALSE(tween->IsPlaying());
    EXPECT_EQ(t->Position(), Vector3(0, 0, 0));
    // The first step only created the tween. This one moves it 0.02 s of 0.1 s, so x is 0.2.
    Step(1, kDt);
    ExpectNear(t->Position(), Vector3(0.2f, 0, 0));
}

TEST_F(TweenTest, DelayWaitsAndTheStartIsTakenWhenItIsOver) {
    eng::Transform* t = NewTransform();
    TweenPtr tween = Tweens::MoveLocal(t, Vector3(0, 4, 0), 0.2f);
    tween->SetEase(Ease::Linear).SetDelay(0.1f);
    // 0.08 s, still inside the delay of 0.1 s.
    Step(4, kDt);
    EXPECT_EQ(t->LocalPosition(), Vector3(0, 0, 0));
    EXPECT_FALSE(tween->IsPlaying());
    t->SetLocalPosition(Vector3(0, 2, 0));  // moved while the tween waits
    Step(2, kDt);                           // 0.12 s: 0.02 s into the run
    // The start is read when the delay ends, so the run goes from 2 to 4. 0.02 s of 0.2 s is a
    // tenth: 2 + 0.2 = 2.2. A start taken at creation would give 0.4.
    ExpectNear(t->LocalPosition(), Vector3(0, 2.2f, 0));
    Step(9, kDt);
    EXPECT_EQ(t->LocalPosition(), Vector3(0, 4, 0));
    EXPECT_FALSE(tween->IsActive());
}

TEST_F(TweenTest, ScaledTweensStopWithTheTimeScaleUnscaledOnesGoOn) {
    eng::Transform* a = NewTransform("a");
    eng::Transform* b = NewTransform("b");
    Tweens::Scale(a, Vector3(3, 3, 3), 0.5f);
    Tweens::Scale(b, Vector3(3, 3, 3), 0.5f)->SetUnscaledTime(true);
    eng::Time::SetTimeScale(0.0f);
    // 25 frames are the full 0.5 s, so b finishes while a has not moved.
    Step(25, kDt);
    EXPECT_EQ(a->LocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(b->LocalScale(), Vector3(3, 3, 3));
    eng::Time::SetTimeScale(1.0f);
    // a needs its whole duration now, since none of it passed while the scale was 0.
    Step(25, kDt);
    EXPECT_EQ(a->LocalScale(), Vector3(3, 3, 3));
}

TEST_F(TweenTest, ATweenOfADestroyedTargetStopsSilently) {
    eng::Transform* t = NewTransform();
    int calls = 0;
    TweenPtr tween = Tweens::Move(t, Vector3(1, 1, 1), 0.5f);
    // Both callbacks raise the same counter, so a completion call after the target is gone would
    // show up as well.
    tween->OnUpdate([&] { ++calls; }).OnComplete([&] { ++calls; });
    Step(2, kDt);
    EXPECT_EQ(calls, 2);
    // Kept in memory, so that the destroyed transform can still be handed in below.
    std::shared_ptr<eng::Object> keep = t->shared_from_this();
    // Destroys the owning scene object, and the transform with it.
    eng::Object::Destroy(t->Owner());
    Step(30, kDt);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(tween->IsActive());
    // Losing the target ends the tween without counting as completion.
    EXPECT_FALSE(tween->IsComplete());
    EXPECT_EQ(System().ActiveCount(), 0);
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 0u);
    // Nothing is made for a missing or destroyed target.
    EXPECT_EQ(Tweens::Move(nullptr, Vector3(), 1.0f), nullptr);
    EXPECT_EQ(Tweens::ShakePosition(t, 1.0f), nullptr);
}

TEST_F(TweenTest, CompleteAndKillByTargetCountWhatTheyTouch) {
    eng::Transform* t = NewTransform("t");
    eng::Transform* other = NewTransform("other");
    int completions = 0;
    auto onComplete = [&] { ++completions; };
    Tweens::Move(t, Vector3(4, 0, 0), 1.0f)->OnComplete(onComplete);
    Tweens::Scale(t, Vector3(2, 2, 2), 1.0f)->OnComplete(onComplete);
    TweenPtr untouched = Tweens::Move(other, Vector3(9, 0, 0), 1.0f);
    Step(5, kDt);

    // Complete: at the end at once, completion callbacks only when asked for.
    EXPECT_EQ(Tweens::Complete(t), 2);
    EXPECT_EQ(t->Position(), Vector3(4, 0, 0));
    EXPECT_EQ(t->LocalScale(), Vector3(2, 2, 2));
    EXPECT_EQ(completions, 0);
    // The two tweens have ended, so there is nothing left to count.
    EXPECT_EQ(Tweens::Complete(t), 0);
    Tweens::Move(t, Vector3(0, 0, 0), 1.0f)->OnComplete(onComplete);
    EXPECT_EQ(Tweens::Complete(t, true), 1);
    EXPECT_EQ(completions, 1);

    // Kill: stays where it is, or jumps to the end first with `complete`.
    TweenPtr a = Tweens::Move(t, Vector3(10, 0, 0), 1.0f);
    a->SetEase(Ease::Linear);
    Step(10, kDt);
    // The move starts from x = 0, where the completed tween left it; 0.2 s of 1 s towards 10 gives
    // 2.
    ExpectNear(t->Position(), Vector3(2, 0, 0));
    EXPECT_EQ(Tweens::Kill(t), 1);
    ExpectNear(t->Position(), Vector3(2, 0, 0));
    Tweens::Scale(t, Vector3(5, 5, 5), 1.0f)->OnComplete(onComplete);
    // Kill with true sets the end value but, unlike Complete with true, calls no completion
    // callback, so completions stays at 1.
    EXPECT_EQ(Tweens::Kill(t, true), 1);
    EXPECT_EQ(t->LocalScale(), Vector3(5, 5, 5));
    EXPECT_EQ(completions, 1);
    // Long enough for the tween of the other target to finish, and for a killed one to show itself
    // if it still moved t.
    Step(60, kDt);
    ExpectNear(t->Position(), Vector3(2, 0, 0));

    EXPECT_FALSE(untouched->IsActive());  // ran to its end meanwhile, untouched by the others
    EXPECT_EQ(other->Position(), Vector3(9, 0, 0));
    // Complete on a tween that was never stepped still takes its start first.
    eng::Transform* fresh = NewTransform("fresh");
    fresh->SetPosition(Vector3(1, 1, 1));
    Tweens::Move(fresh, Vector3(3, 3, 3), 1.0f);
    EXPECT_EQ(Tweens::Complete(fresh), 1);
    EXPECT_EQ(fresh->Position(), Vector3(3, 3, 3));
}

TEST_F(TweenTest, RotateTakesTheShortestWay) {
    // 0 to 350 is a turn of -10, so halfway is -5. 10 to 300 is -70 and gives 10 - 35 = -25. 170
    // to -170 crosses 180 with a turn of +20.
    struct Case {
        float fromZ, toZ, halfwayZ;
    } cases[] = {{0, 350, -5}, {10, 300, -25}, {0, 90, 45}, {170, -170, 180}};
    for (const auto& c : cases) {
        eng::Transform* t = NewTransform();
        t->SetEulerAngles(Vector3(0, 0, c.fromZ));
        Tweens::Rotate(t, Vector3(0, 0, c.toZ), 1.0f)->SetEase(Ease::Linear);
        Step(25, kDt);
        // The angle between rotations is compared because one rotation has several Euler forms,
        // such as 350 and -10.
        EXPECT_LT(Quaternion::Angle(t->Rotation(), Quaternion::Euler(0, 0, c.halfwayZ)), 0.01f)
            << c.fromZ << " -> " << c.toZ;
        Step(25, kDt);
        EXPECT_LT(Quaternion::Angle(t->Rotation(), Quaternion::Euler(0, 0, c.toZ)), 0.01f);
    }
    // The local form works below a rotated parent.
    eng::Transform* parent = NewTransform("parent");
    parent->SetEulerAngles(Vector3(0, 0, 45));
    eng::Transform* child = NewTransform("child");
    child->SetParent(parent, false);
    Tweens::RotateLocal(child, Vector3(0, 0, 30), 0.1f);
    Step(5, kDt);
    EXPECT_LT(Quaternion::Angle(child->LocalRotation(), Quaternion::Euler(0, 0, 30)), 0.01f);
    // 45 from the parent and 30 of its own make 75 in the world.
    EXPECT_LT(Quaternion::Angle(child->Rotation(), Quaternion::Euler(0, 0, 75)), 0.01f);
}

TEST_F(TweenTest, BlendableMovesAndRotationsAddUp) {
    eng::Transform* t = NewTransform();
    t->SetPosition(Vector3(1, 1, 0));
    // OutBack overshoots before it settles, yet the total it adds must still be exactly 2 in x.
    Tweens::BlendableMoveBy(t, Vector3(2, 0, 0), 1.0f)->SetEase(Ease::OutBack);
    Tweens::BlendableMoveBy(t, Vector3(0, -3, 0), 0.5f);
    Step(10, kDt);
    t->SetPosition(t->Position() + Vector3(0, 0, 5));  // a direct move in between is kept
    Step(60, kDt);
    // Start, both moves and the direct change add up: 1 + 2, 1 - 3 and 0 + 5. That works only if
    // each tween adds its own change to the current position instead of writing an absolute one.
    ExpectNear(t->Position(), Vector3(3, -2, 5));

    eng::Transform* r = NewTransform();
    Tweens::BlendableRotateBy(r, Vector3(0, 0, 90), 1.0f)->SetEase(Ease::Linear);
    Tweens::BlendableRotateBy(r, Vector3(0, 0, 90), 0.5f)->SetEase(Ease::Linear);
    Step(25, kDt);
    // At 0.5 s the first turn is half done and the second finished: 45 + 90 = 135.
    EXPECT_LT(Quaternion::Angle(r->Rotation(), Quaternion::Euler(0, 0, 135)), 0.01f);
    Step(25, kDt);
    EXPECT_LT(Quaternion::Angle(r->Rotation(), Quaternion::Euler(0, 0, 180)), 0.01f);

    // A relative turn of 270 degrees goes the short way: -90.
    eng::Transform* s = NewTransform();
    Tweens::BlendableRotateBy(s, Vector3(0, 0, 270), 1.0f)->SetEase(Ease::Linear);
    Step(25, kDt);
    EXPECT_LT(Quaternion::Angle(s->Rotation(), Quaternion::Euler(0, 0, -45)), 0.01f);
    Step(25, kDt);
    EXPECT_LT(Quaternion::Angle(s->Rotation(), Quaternion::Euler(0, 0, -90)), 0.01f);
}

TEST_F(TweenTest, ShakeIsRepeatableWithASeedStaysWithinItsStrengthAndComesBack) {
    // Each call shakes a new transform for its full 0.5 s and records the position after every
    // frame, so that two paths can be compared.
    auto shake = [&](std::uint32_t seed, std::vector<Vector3>* path) {
        eng::Transform* t = NewTransform();
        t->SetPosition(Vector3(5, 5, 0));
        ShakeSettings s;
        s.strength = Vector3(0.5f, 0.25f, 0);
        s.vibrato = 20;
        s.seed = seed;
        Tweens::ShakePosition(t, 0.5f, s);
        for (int i = 0; i < 25; ++i) {
            Step(1, kDt);
            path->push_back(t->Position());
            EXPECT_LE(std::fabs(t->Position().x - 5), 0.5f + 1e-4f);
            EXPECT_LE(std::fabs(t->Position().y - 5), 0.25f + 1e-4f);
            // A strength of 0 must leave the axis exactly untouched, hence no tolerance.
            EXPECT_EQ(t->Position().z, 0.0f);
        }
        EXPECT_EQ(t->Position(), Vector3(5, 5, 0));
    };
    std::vector<Vector3> a, b, c;
    shake(7, &a);
    shake(7, &b);
    shake(8, &c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Staying within the limits would also hold for a shake that does nothing, so some movement is
    // required.
    bool moved = false;
    for (const Vector3& p : a) moved = moved || p != Vector3(5, 5, 0);
    EXPECT_TRUE(moved);

    // Snapped shakes move by whole units only.
    eng::Transform* t = NewTransform();
    ShakeSettings s;
    s.strength = Vector3(3, 3, 3);
    s.snapping = true;
    s.fadeOut = false;
    s.seed = 1;
    Tweens::ShakePosition(t, 0.3f, s);
    // 16 frames are 0.32 s, just past the duration, so the last one has brought the transform
    // home.
    for (int i = 0; i < 16; ++i) {
        Step(1, kDt);
        const Vector3 p = t->Position();
        EXPECT_EQ(p, Vector3(std::round(p.x), std::round(p.y), std::round(p.z)));
    }
    EXPECT_EQ(t->Position(), Vector3(0, 0, 0));
}

TEST_F(TweenTest, FloatsThroughGetterAndSetterAndTheCameraSize) {
    // The tween's lambdas refer to this variable, so it must outlive the run.
    float value = 2.0f;
    TweenPtr tween = Tweens::Float([&] { return value; }, [&](float v) { value = v; }, 4.0f, 0.1f);
    tween->SetEase(Ease::Linear);
    Step(5, kDt);
    EXPECT_FLOAT_EQ(value, 4.0f);
    EXPECT_FALSE(tween->HasTarget());

    auto* camera = eng::SceneObject::Create("Camera")->AddComponent<eng::Camera>();
    camera->SetOrthographicSize(10.0f);
    Tweens::OrthoSize(camera, 6.0f, 0.2f)->SetEase(Ease::Linear);
    // Half of 0.2 s, so the size is halfway from 10 to 6.
    Step(5, kDt);
    EXPECT_NEAR(camera->OrthographicSize(), 8.0f, 1e-4f);
    EXPECT_EQ(Tweens::Kill(eng::Handle<eng::Object>(camera)), 1);
    // Kill without completion leaves the value where the last frame put it.
    EXPECT_NEAR(camera->OrthographicSize(), 8.0f, 1e-4f);
}

TEST_F(TweenTest, LoopsRestartAndYoyo) {
    eng::Transform* r = NewTransform("restart");
    eng::Transform* y = NewTransform("yoyo");
    int completions = 0;
    Tweens::Move(r, Vector3(1, 0, 0), 0.2f)->SetEase(Ease::Linear).SetLoops(3).OnComplete([&] {
        ++completions;
    });
    TweenPtr yoyo = Tweens::Move(y, Vector3(1, 0, 0), 0.2f);
    yoyo->SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
    // Restart is halfway up again and yoyo halfway back, so both stand at 0.5.
    Step(15, kDt);  // 0.3 s: half-way through the second loop
    ExpectNear(r->Position(), Vector3(0.5f, 0, 0));
    ExpectNear(y->Position(), Vector3(0.5f, 0, 0));
    Step(5, kDt);
    EXPECT_EQ(y->Position(), Vector3(0, 0, 0));  // back home after an even number of runs
    EXPECT_FALSE(yoyo->IsActive());
    // 30 frames in all, three loops of 0.2 s. The completion callback runs once at the very end,
    // not after each loop.
    Step(10, kDt);
    EXPECT_EQ(r->Position(), Vector3(1, 0, 0));
    EXPECT_EQ(completions, 1);

    TweenPtr forever = Tweens::Move(r, Vector3(2, 0, 0), 0.1f);
    // -1 loops without end: 100 frames are 2 s, or twenty runs of 0.1 s, and the tween is still
    // active.
    forever->SetLoops(-1);
    Step(100, kDt);
    EXPECT_TRUE(forever->IsActive());
    // The count of 1 also shows that the two finished tweens are gone from the system.
    EXPECT_EQ(System().KillAll(), 1);
}

TEST_F(TweenTest, FailingCallbacksAreLoggedAndCallbacksMayEndTheirTween) {
    eng::Transform* t = NewTransform();
    int updates = 0;
    TweenPtr tween = Tweens::Move(t, Vector3(1, 0, 0), 0.1f);
    // A throwing callback neither stops the tween nor reaches the caller: five frames give five
    // updates and five logged errors, and the tween still completes.
    tween->OnUpdate([&] {
        ++updates;
        throw std::runtime_error("boom");
    });
    Step(5, kDt);
    EXPECT_EQ(updates, 5);
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 5u);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Tween update callback failed: boom"));

    // A callback that kills its own tween (and replaces its own callback) is safe.
    int calls = 0;
    TweenPtr self = Tweens::Move(t, Vector3(5, 0, 0), 1.0f);
    self->OnUpdate([&] {
        ++calls;
        // Replaces the function that is running at this moment. The next line still reads the
        // captured self, so the running lambda has to stay alive until it returns.
        self->OnUpdate([&] { calls += 100; });
        self->Kill();
    });
    Step(3, kDt);
    // Neither a second call nor the replacement, which would add 100, happens after Kill.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(self->IsActive());

    // A completion callback may start the next tween of the same target.
    TweenPtr first = Tweens::Move(t, Vector3(0, 0, 0), 0.04f);
    // The new tween is made inside a frame and therefore first moves in the following one.
    first->OnComplete([&] { Tweens::Move(t, Vector3(0, 3, 0), 0.04f); });
    Step(2, kDt);
    // Only the new tween is listed; the one whose callback created it no longer counts.
    EXPECT_EQ(System().TweensOf(eng::Handle<eng::Object>(t)).size(), 1u);
    Step(2, kDt);
    EXPECT_EQ(t->Position(), Vector3(0, 3, 0));
}
