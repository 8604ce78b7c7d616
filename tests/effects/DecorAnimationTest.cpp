#include <gtest/gtest.h>

#include "EffectsFixture.h"
#include "effects/DecorAnimation.h"
#include "platform/engine/render/Texture2D.h"

using namespace corvanta;
using namespace corvanta::effects;
using corvanta::test::EffectsTest;
using corvanta::test::StubAnimator;
namespace eng = corvanta::platform::engine;

TEST_F(EffectsTest, FireworksFireOneGroupPerIntervalThenRest) {
    auto* show = eng::SceneObject::Create("show");
    std::vector<StubAnimator*> animators;
    auto* manager = show->AddComponent<FireworksManager>();
    for (int g = 0; g < 3; ++g) {
        auto* group = Child(show, "group" + std::to_string(g));
        manager->fireworksesGroup.emplace_back(group);
        if (g == 1) continue;  // a group without fireworks still takes its interval
        auto* rocket = Child(group, "rocket");
        animators.push_back(rocket->AddComponent<StubAnimator>());
        rocket->AddComponent<Fireworks>();
    }
    manager->groupInterval = 1.0f;
    manager->totleInterval = 2.2f;
    Step(1, 0.5f);
    // Every firework listens for the end of its clips, and group 0 fired at once.
    for (auto* a : animators) {
        ASSERT_EQ(a->clipEndEvents.size(), 1u);
        EXPECT_EQ(a->clipEndEvents[0].first, "OnFireOver");
    }
    EXPECT_EQ(animators[0]->ints["state"], 1);
    EXPECT_EQ(animators[1]->ints["state"], 0);
    // A clip end reaches the firework through its object: another id is not its own.
    auto* rocket0 = animators[0]->Owner();
    rocket0->SendMessage("OnFireOver",
                         std::any(rocket0->GetComponent<Fireworks>()->InstanceId() + 1));
    EXPECT_EQ(animators[0]->ints["state"], 1);
    rocket0->SendMessage("OnFireOver", std::any(rocket0->GetComponent<Fireworks>()->InstanceId()));
    EXPECT_EQ(animators[0]->ints["state"], 0);

    // The calls at 0.5, 1.5 and 2.5 s fire groups 0, 1 and 2; the one at 3.5 starts the pause,
    // which ends once more than 2.2 s of frames have passed (at 6.0), so the calls at 4.5 and
    // 5.5 do nothing and the one at 6.5 fires group 0 again.
    Step(4, 0.5f);  // t = 2.5
    EXPECT_EQ(animators[1]->ints["state"], 1);
    EXPECT_TRUE(manager->bRest);
    Step(2, 0.5f);  // t = 3.5
    EXPECT_FALSE(manager->bRest);
    EXPECT_EQ(manager->currentIndex, 0);
    animators[0]->ints["state"] = 0;
    Step(5, 0.5f);  // t = 6.0
    EXPECT_TRUE(manager->bRest);
    EXPECT_EQ(animators[0]->ints["state"], 0);
    Step(1, 0.5f);  // t = 6.5
    EXPECT_EQ(animators[0]->ints["state"], 1);
    EXPECT_EQ(manager->currentIndex, 1);
}

TEST_F(EffectsTest, FadeRunsPastOneThenStopsAndCarriesTheLights) {
    auto* car = eng::SceneObject::Create("car");
    auto* body = car->AddComponent<eng::SpriteRenderer>();
    body->SetColor(eng::Color(0.2f, 0.4f, 0.6f, 0.985f));
    auto* light = Child(car, "headlight");
    light->SetTag("CarLight");
    auto* lamp = light->AddComponent<eng::SpriteRenderer>();
    auto* night = Child(car, "night_glow");
    night->SetActive(false);
    auto* fade = car->AddComponent<FadeInAndFadeOut>();
    fade->IsFadeIn = true;
    Step(1, 0.02f);  // 0.5 alpha a second: 0.01 a step
    EXPECT_NEAR(body->GetColor().a, 0.995f, 1e-5f);
    EXPECT_NEAR(lamp->GetColor().a, 1.005f, 1e-5f);  // the body's new alpha plus one more step
    EXPECT_FLOAT_EQ(lamp->GetColor().b, 0.6f);
    EXPECT_TRUE(night->ActiveSelf());
    Step(1, 0.02f);
    EXPECT_NEAR(body->GetColor().a, 1.005f, 1e-5f);  // one step past 1, not clamped
    EXPECT_TRUE(fade->IsFadeIn);
    Step(1, 0.02f);
    EXPECT_FALSE(fade->IsFadeIn);
    const float settled = body->GetColor().a;
    Step(1, 0.02f);
    EXPECT_FLOAT_EQ(body->GetColor().a, settled);

    body->SetColor(eng::Color(0.2f, 0.4f, 0.6f, 0.5f));
    fade->IsFadeOut = true;
    Step(1, 0.1f);
    EXPECT_NEAR(body->GetColor().a, 0.47f, 1e-5f);
    EXPECT_FALSE(night->ActiveSelf());
}

TEST_F(EffectsTest, AnimatorHelpers) {
    // CommonAnimatorCtrl: back to state 0 once "Show" is past 10 %, state 12 on a tap.
    auto* chest = eng::SceneObject::Create("chest");
    auto* animator = chest->AddComponent<StubAnimator>();
    chest->AddComponent<CommonAnimatorCtrl>();
    animator->ints["state"] = 5;
    animator->state = "Show";
    animator->normalizedTime = 0.05f;
    Step();
    EXPECT_EQ(animator->ints["state"], 5);
    animator->normalizedTime = 0.2f;
    Step();
    EXPECT_EQ(animator->ints["state"], 0);
    EXPECT_TRUE(chest->SendMessage("OnMouseDown"));
    EXPECT_EQ(animator->ints["state"], 12);
    EXPECT_TRUE(log->Contains("OnMouseDown"));

    // Anim: at most one frame a step, wrapping; no sprites, nothing.
    auto texture = std::make_shared<eng::Texture2D>(4, 4);
    std::vector<std::shared_ptr<eng::Sprite>> sprites;
    for (int i = 0; i < 3; ++i)
        sprites.push_back(eng::Sprite::Create(texture, eng::Rect(0, 0, 4, 4)));
    auto* flag = eng::SceneObject::Create("flag");
    auto* renderer = flag->AddComponent<eng::SpriteRenderer>();
    auto* anim = flag->AddComponent<Anim>();
    anim->animRenderer = eng::Handle<eng::SpriteRenderer>(renderer);
    for (auto& s : sprites) anim->SpriteArray.emplace_back(s);
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        Step(1, 0.25f);  // longer than a frame of 0.1 s: still one frame per step
        for (int k = 0; k < 3; ++k)
            if (renderer->GetSprite() == sprites[k]) shown.push_back(k);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2}));
    eng::SceneObject::Create("bare")->AddComponent<Anim>();
    Step(3, 0.25f);
}

TEST_F(EffectsTest, ActionGroupShuttlesBetweenWaypoints) {
    auto* a = eng::SceneObject::Create("a");
    auto* b = eng::SceneObject::Create("b");
    b->GetTransform()->SetPosition(eng::Vector3(2, 0, 0));
    auto* walker = eng::SceneObject::Create("walker");
    walker->SetActive(false);
    auto* animator = walker->AddComponent<StubAnimator>();
    auto* group = walker->AddComponent<ActionGroup>();
    group->_actionGroup = {
        ActionItem{3, 4, 1.0f, 1, eng::Handle<eng::Transform>(a->GetTransform())},
        ActionItem{5, 6, 2.0f, 1, eng::Handle<eng::Transform>(b->GetTransform())}};
    walker->SetActive(true);
    std::vector<int> legs;
    std::vector<float> xs;
    for (int i = 0; i < 40; ++i) {
        Step(1, 0.1f);
        if (legs.empty() || legs.back() != animator->ints["actionIndex"])
            legs.push_back(animator->ints["actionIndex"]);
        xs.push_back(walker->GetTransform()->Position().x);
    }
    // Out at 2 units a second (to b's speed), back at 1 (to a's), and out again: forward legs
    // use actionIndex, the way back reversActionIndex.
    EXPECT_EQ(legs, (std::vector<int>{5, 4, 5}));
    EXPECT_NEAR(xs[4], 0.9f, 0.25f);  // about half way out after 0.5 s
    for (float x : xs) {
        EXPECT_GE(x, -1e-3f);
        EXPECT_LE(x, 2.0f + 1e-3f);
    }

    // A single waypoint does nothing.
    auto* lone = eng::SceneObject::Create("lone");
    lone->GetTransform()->SetPosition(eng::Vector3(9, 9, 9));
    auto* single = lone->AddComponent<ActionGroup>();
    single->_actionGroup = {
        ActionItem{1, 1, 1.0f, 1, eng::Handle<eng::Transform>(a->GetTransform())}};
    Step(5, 0.1f);
    EXPECT_FLOAT_EQ(lone->GetTransform()->Position().x, 9.0f);
    EXPECT_EQ(single->_indexItem, 0);
}
