#include <gtest/gtest.h>

#include "EffectsFixture.h"
#include "effects/EffectComponents.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/system/Time.h"

using namespace corvanta;
using namespace corvanta::effects;
using corvanta::test::EffectsTest;
using corvanta::test::StubAnimator;
using corvanta::test::StubParticles;
namespace eng = corvanta::platform::engine;

namespace {

// Compares by distance with a tolerance of 0.001, since directions that come out of rotations
// rarely match their exact values.
bool Near(const eng::Vector3& a, const eng::Vector3& b) {
    return (a - b).Magnitude() < 1e-3f;
}

}  // namespace

TEST_F(EffectsTest, DelayShowsChildrenAfterItsRealTimeEvenWhenTheGameClockStands) {
    // Real time, delay 0.22: after the first frame the clock reads 0, then 0.1, 0.2 and 0.3, so
    // the third further frame shows the children. Scaled by 0.5 a frame is worth 0.05 and the
    // first one counts: 0.05, 0.10, 0.15, 0.20, 0.25, hence four.
    struct Case {
        float delay;
        bool ignoreTimeScale;
        float timeScale;
        int framesHidden;  // frames of 0.1 s after the first during which the children stay off
    };
    // In frames of 0.1 s: real time counts from the first frame on, scaled time from the first
    // frame's own step.
    for (const Case c : {Case{0.0f, true, 1.0f, 0}, Case{0.22f, true, 1.0f, 3},
                         Case{0.22f, true, 0.0f, 3}, Case{0.22f, false, 0.5f, 4}}) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " scale " << c.timeScale);
        eng::Time::SetTimeScale(c.timeScale);
        auto* fx = eng::SceneObject::Create("fx");
        auto* part = Child(fx, "part");
        auto* delay = fx->AddComponent<EffectDelay>();
        delay->delayTime = c.delay;
        delay->ignoreTimeScale = c.ignoreTimeScale;
        Step(1, 0.1f);
        int hidden = 0;
        // The cap of 20 frames turns children that never appear into a failed comparison instead
        // of an endless loop.
        while (!part->ActiveSelf() && hidden < 20) {
            ++hidden;
            Step(1, 0.1f);
        }
        EXPECT_EQ(hidden, c.framesHidden);
        EXPECT_TRUE(delay->_done);
        // A restart has to hide the children within the call itself; no frame runs before the
        // check.
        delay->restart();
        EXPECT_FALSE(part->ActiveSelf());
        // Removed before the next case changes the time scale, with one frame for the destruction
        // to go through.
        eng::Object::Destroy(fx);
        Step();
    }
    // The time scale is global and the last case leaves it at 0.5.
    eng::Time::SetTimeScale(1.0f);
}

TEST_F(EffectsTest, ScaleLeavesPlainChildrenAtOneAndSpeedsCompound) {
    auto* fx = eng::SceneObject::Create("fx");
    auto* sparks = Child(fx, "sparks");
    auto* particles = sparks->AddComponent<StubParticles>();
    auto* label = Child(fx, "label");
    // The animator sits one level below the label, so the label itself carries no effect part and
    // counts as a plain child, yet the speed must still reach the animator.
    auto* animator = Child(label, "deep")->AddComponent<StubAnimator>();
    auto* scale = fx->AddComponent<EffectScale>();
    scale->Scale = eng::Vector3(2, 2, 2);
    scale->SetScale();
    EXPECT_TRUE(Near(fx->GetTransform()->LocalScale(), {2, 2, 2}));
    EXPECT_TRUE(Near(sparks->GetTransform()->LocalScale(), {2, 2, 2}));
    EXPECT_TRUE(Near(label->GetTransform()->LocalScale(), {1, 1, 1}));

    // A change of Speed multiplies what is already there: 1 x 2 = 2, then 2 x 3 = 6. Plain
    // assignment would end at 3, and applying it again in the third frame would give 18.
    scale->Speed = 2;
    Step();
    scale->Speed = 3;
    Step();
    Step();  // unchanged: nothing more
    EXPECT_FLOAT_EQ(particles->speed, 6.0f);
    EXPECT_FLOAT_EQ(animator->speed, 6.0f);
}

TEST_F(EffectsTest, ScaleLoopReplaysChildrenAndRestartsAnimators) {
    auto* fx = eng::SceneObject::Create("fx");
    fx->SetActive(false);
    auto* animator = Child(fx, "a")->AddComponent<StubAnimator>();
    auto* scale = fx->AddComponent<EffectScale>();
    scale->AutoLoop = true;
    scale->LoopTime = 0.5f;
    fx->SetActive(true);  // created now, with its settings
    // Four frames make 0.4 s, short of the 0.5 s loop. Three more reach 0.7 s and one replay; five
    // more reach 1.2 s and the second, while a third is not yet due.
    Step(4, 0.1f);
    EXPECT_TRUE(animator->plays.empty());
    Step(3, 0.1f);
    ASSERT_EQ(animator->plays.size(), 1u);
    EXPECT_EQ(animator->plays[0], 0);
    Step(5, 0.1f);
    EXPECT_EQ(animator->plays.size(), 2u);
}

TEST_F(EffectsTest, AutoDestructionWaitsForEveryParticleSystem) {
    int calls = 0;
    // Without particle systems the effect is done on its first frame.
    auto* empty = eng::SceneObject::Create("empty");
    // With false as the second argument the finished effect is switched off but kept; with true,
    // as below, it is destroyed.
    empty->AddComponent<EffectAutoDestruction>()->Initialize([&] { ++calls; }, false);
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(empty->ActiveSelf());

    auto* fx = eng::SceneObject::Create("fx");
    auto* a = Child(fx, "a")->AddComponent<StubParticles>();
    // Placed on a grandchild: a search of direct children alone would miss it and finish the
    // effect as soon as the first system stops.
    auto* b = Child(Child(fx, "b"), "c")->AddComponent<StubParticles>();
    fx->AddComponent<EffectAutoDestruction>()->Initialize([&] { ++calls; }, true);
    // The raw pointer must not be used once the effect is destroyed; the handle can still be asked
    // whether its object lives.
    eng::Handle<eng::SceneObject> alive(fx);
    Step(3);
    a->stopped = true;
    Step(3);
    EXPECT_EQ(calls, 1);
    b->stopped = true;
    Step();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(alive.Alive());
}

TEST_F(EffectsTest, SortingObjectSetsItsOwnRendererOrTheNamedOne) {
    auto* a = eng::SceneObject::Create("a");
    auto* own = a->AddComponent<eng::SpriteRenderer>();
    a->AddComponent<EffectSortingObject>()->sortIndex = 7;
    auto* b = eng::SceneObject::Create("b");
    auto* other = eng::SceneObject::Create("other")->AddComponent<eng::SpriteRenderer>();
    auto* named = b->AddComponent<EffectSortingObject>();
    named->sortIndex = -3;
    // This object has no renderer of its own, so the order can arrive only through the handle.
    named->r = eng::Handle<eng::RenderComponent>(other);
    Step();
    EXPECT_EQ(own->SortingOrder(), 7);
    EXPECT_EQ(other->SortingOrder(), -3);
}

TEST_F(EffectsTest, BillboardFacesTheMainCameraOnlyWhenThereIsOne) {
    auto* sprite = eng::SceneObject::Create("sprite");
    sprite->GetTransform()->SetPosition(eng::Vector3(3, 0, 5));
    auto* board = sprite->AddComponent<NcBillboard>();
    Step();
    EXPECT_TRUE(Near(sprite->GetTransform()->Forward(), {0, 0, 1}));  // untouched

    auto* cam = eng::SceneObject::Create("cam");
    cam->SetTag(eng::Camera::kMainCameraTag);
    cam->AddComponent<eng::Camera>();
    // A yaw of 90 degrees turns the camera's forward from +z to +x, so its backward is -x.
    cam->GetTransform()->SetEulerAngles(eng::Vector3(0, 90, 0));  // looking along +x
    Step();
    // Parallel to the camera's view: its forward is the camera's backward.
    EXPECT_TRUE(Near(sprite->GetTransform()->Forward(), {-1, 0, 0}));
    board->m_bCameraLookAt = true;
    Step();
    // The camera was never moved from the origin, so the direction from the sprite at (3, 0, 5) to
    // it is (-3, 0, -5).
    EXPECT_TRUE(Near(sprite->GetTransform()->Forward(), eng::Vector3(-3, 0, -5).Normalized()));
    board->m_bCameraLookAt = false;
    board->m_FrontAxis = NcBillboard::AXIS_BACK;
    Step();
    EXPECT_TRUE(Near(sprite->GetTransform()->Forward(), {1, 0, 0}));
    // Spinning about z at 180 degrees a second of real time: a quarter turn in 0.5 s.
    board->m_FrontAxis = NcBillboard::AXIS_FORWARD;
    board->m_RatationMode = NcBillboard::ROTATE;
    Step(1, 0.5f);
    EXPECT_TRUE(Near(sprite->GetTransform()->Forward(), {-1, 0, 0}));
    // The spin is about the axis the sprite faces along, so its forward stays put while up tips
    // from y onto z; either sense of rotation is accepted.
    EXPECT_TRUE(Near(sprite->GetTransform()->Up(), {0, 0, 1}) ||
                Near(sprite->GetTransform()->Up(), {0, 0, -1}));
}

TEST_F(EffectsTest, LoaderSpawnsItsEffectsAsChildrenWhereTheyWere) {
    auto* spark = eng::SceneObject::Create("spark");
    spark->GetTransform()->SetPosition(eng::Vector3(1, 2, 3));
    auto* host = eng::SceneObject::Create("host");
    host->SetActive(false);
    host->GetTransform()->SetPosition(eng::Vector3(10, 0, 0));
    auto* loader = host->AddComponent<EffectLoader>();
    loader->Effects = {eng::Handle<eng::Object>(spark), eng::Handle<eng::Object>()};  // one empty
    host->SetActive(true);
    // No Step has run: the copies are made while the host is switched on. Two entries give one
    // child because the empty handle is skipped.
    ASSERT_EQ(host->GetTransform()->ChildCount(), 1);
    eng::Transform* copy = host->GetTransform()->GetChild(0);
    EXPECT_NE(copy->Owner(), spark);
    EXPECT_TRUE(Near(copy->Position(), {1, 2, 3}));
    // The copy keeps its world position under the new parent, so its local one is (1, 2, 3) - (10,
    // 0, 0).
    EXPECT_TRUE(Near(copy->LocalPosition(), {-9, 2, 3}));
}
