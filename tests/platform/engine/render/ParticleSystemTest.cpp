#include <gtest/gtest.h>

#include "Golden.h"
#include "platform/engine/assets/JsonAssetKinds.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/render/Renderer.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;
using corvanta::test::MatchesGolden;
using nlohmann::json;

namespace {

class ParticleSystemTest : public corvanta::test::EngineTest {
  protected:
    ParticleSystemTest() { RegisterEngineComponents(); }

    // A system that emits only what the test asks for.
    ParticleSystem* Quiet(const char* name = "fx") {
        SceneObject* o = SceneObject::Create(name);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->SetRateOverTime(0);
        ps->SetStartLifetime(1);
        ps->SetStartSpeed(0);
        ps->Clear();
        return ps;
    }
};

}  // namespace

TEST_F(ParticleSystemTest, EmitsOverTimeAndInBurstsAndParticlesDieAtTheEndOfTheirLives) {
    // Steps of 0.1 s: the rate gives 1.1 particles a step, which never lands on a whole number
    // in these steps; particles live 3.5 steps, bursts fall in the middle of a step.
    ParticleSystem* ps = Quiet();
    ps->SetRateOverTime(11);
    ps->SetStartLifetime(0.35f);
    ps->SetBursts({{0.0f, 5, 1, 0.01f}, {0.45f, 3, 2, 0.1f}});
    ps->Stop(false, ParticleStopBehavior::StopEmittingAndClear);
    ps->Play();
    Step(1, 0.1f);  // the burst at the start of the cycle, and one from the rate
    EXPECT_EQ(ps->ParticleCount(), 6);
    Step(3, 0.1f);
    EXPECT_EQ(ps->ParticleCount(), 6 + 3);
    Step(1, 0.1f);  // the first six are gone; one from the rate and the burst at 0.45
    EXPECT_EQ(ps->ParticleCount(), 3 + 4);
    Step(1, 0.1f);  // the burst's second cycle at 0.55
    EXPECT_EQ(ps->ParticleCount(), 2 + 4 + 4);
    EXPECT_TRUE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsEmitting());
}

TEST_F(ParticleSystemTest, ANonLoopingSystemStopsOnceItsLastParticleIsGone) {
    ParticleSystem* ps = Quiet();
    ps->SetLooping(false);
    ps->SetDuration(0.45f);
    ps->SetStartLifetime(0.25f);
    ps->SetBursts({{0.0f, 4, 1, 0.01f}, {0.45f, 2, 1, 0.01f}, {0.6f, 9, 1, 0.01f}});
    ps->Play();
    Step(5, 0.1f);  // the burst at the end of the cycle still comes; the one past it never does
    EXPECT_EQ(ps->ParticleCount(), 2);
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsPlaying());
    Step(3, 0.1f);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_TRUE(ps->IsStopped());
    EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleSystemTest, PlaybackStates) {
    ParticleSystem* ps = Quiet();
    ps->SetBursts({{0.0f, 4, 1, 0.01f}});
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    ASSERT_TRUE(ps->IsStopped());

    ps->Play();
    Step(1, 0.1f);
    ASSERT_EQ(ps->ParticleCount(), 4);
    ps->Pause();
    EXPECT_TRUE(ps->IsPaused());
    const Vector3 before = ps->Particles()[0].position;
    const float time = ps->PlaybackTime();
    Step(20, 0.1f);  // frozen: nobody ages or moves
    EXPECT_EQ(ps->ParticleCount(), 4);
    EXPECT_EQ(ps->Particles()[0].position, before);
    EXPECT_EQ(ps->PlaybackTime(), time);

    ps->Play();  // resumes, no new cycle (no second burst)
    Step(1, 0.1f);
    EXPECT_EQ(ps->ParticleCount(), 4);

    ps->Clear();  // still playing, nothing left
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_TRUE(ps->IsPlaying());

    ps->Emit(3);
    ps->Stop();  // the three finish their lives
    EXPECT_TRUE(ps->IsPlaying());
    EXPECT_FALSE(ps->IsEmitting());
    Step(6, 0.2f);
    EXPECT_TRUE(ps->IsStopped());
    ps->Pause();  // a stopped system does not pause
    EXPECT_TRUE(ps->IsStopped());
}

TEST_F(ParticleSystemTest, PlayStopAndClearReachTheChildSystems) {
    ParticleSystem* parent = Quiet("parent");
    ParticleSystem* child = Quiet("child");
    child->Owner()->GetTransform()->SetParent(parent->GetTransform());
    for (auto* p : {parent, child}) p->Stop(false, ParticleStopBehavior::StopEmittingAndClear);
    parent->Play(false);
    EXPECT_TRUE(parent->IsPlaying());
    EXPECT_TRUE(child->IsStopped());
    parent->Play();
    EXPECT_TRUE(child->IsPlaying());
    child->Emit(2);
    parent->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(child->IsStopped());
    EXPECT_EQ(child->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, SpeedGravityCapAndDeactivation) {
    ParticleSystem* ps = Quiet();
    ps->SetRateOverTime(100);
    ps->SetSimulationSpeed(2);
    ps->SetMaxParticles(15);
    ps->SetStartLifetime(10);
    ps->Play();
    Step(1, 0.05f);  // 0.1 s of simulation: ten particles
    EXPECT_EQ(ps->ParticleCount(), 10);
    Step(1, 0.05f);  // capped
    EXPECT_EQ(ps->ParticleCount(), 15);

    // Gravity pulls down in world space, whatever the object's turn.
    ps->Clear();
    ps->Stop();
    ps->SetSimulationSpeed(1);
    ps->SetGravityModifier(1);
    ps->SetShape(ParticleShape::Point);
    ps->Owner()->GetTransform()->SetRotation(Quaternion::Euler(0, 0, 90));
    ps->Emit(1);
    Step(1, 0.1f);
    const Vector3 world = ps->GetTransform()->TransformPoint(ps->Particles()[0].position);
    EXPECT_NEAR(world.x, 0, 1e-4);
    EXPECT_LT(world.y, -0.05f);

    // Switching the object off clears the system; on again, it plays from the start.
    ps->Owner()->SetActive(false);
    EXPECT_TRUE(ps->IsStopped());
    EXPECT_EQ(ps->ParticleCount(), 0);
    ps->Owner()->SetActive(true);
    EXPECT_TRUE(ps->IsPlaying());
    EXPECT_EQ(ps->PlaybackTime(), 0);
}

TEST_F(ParticleSystemTest, SameSeedSameParticles) {
    auto run = [this](std::uint32_t seed) {
        ParticleSystem* ps = Quiet();
        ps->SetRandomSeed(seed);
        ps->SetShape(ParticleShape::Sphere);
        ps->SetStartSpeed({1, 3});
        ps->Emit(5);
        std::vector<float> xs;
        for (const auto& p : ps->Particles()) xs.push_back(p.velocity.x);
        return xs;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST_F(ParticleSystemTest, SettingsComeFromTemplateFieldsAndSettingsAssets) {
    std::string error;
    auto shared = ParticleSettings::FromJson(
        "sparks",
        json{{"startLifetime", {0.5, 1.5}}, {"startColor", "#ff8000"}, {"maxParticles", 7}}, error);
    ASSERT_TRUE(shared) << error;
    SceneObject* o = SceneLoader::Build(json{{"name", "fx"},
                                             {"components",
                                              {{{"type", "ParticleSystem"},
                                                {"fields",
                                                 {{"rateOverTime", 0},
                                                  {"maxParticles", 99},
                                                  {"bursts", {{{"time", 0}, {"count", 3}}}}}}}}}},
                                        nullptr, &error);
    ASSERT_TRUE(o) << error;
    auto* ps = o->GetComponent<ParticleSystem>();
    EXPECT_EQ(ps->Bursts().size(), 1u);
    EXPECT_EQ(ps->MaxParticles(), 99);
    ps->SetSettingsAsset(shared);  // the asset's keys win, the rest stays
    EXPECT_EQ(ps->StartLifetime(), MinMax(0.5f, 1.5f));
    EXPECT_EQ(ps->MaxParticles(), 7);
    EXPECT_EQ(ps->RateOverTime(), 0);
    EXPECT_NEAR(ps->StartColor().g, 0.5f, 0.01f);

    const std::pair<json, std::string> bad[] = {
        {json{{"startSize", "big"}}, "startSize"},
        {json{{"startSpeed", {1, 2, 3}}}, "startSpeed"},
        {json{{"bursts", {{{"time", 0}, {"cuont", 3}}}}}, "cuont"},
        {json{{"rateOverTim", 3}}, "rateOverTim"},
        {json::array(), "object"},
    };
    for (const auto& [j, word] : bad) {
        EXPECT_NE(CheckJsonAsset("ParticleSettings", j).find(word), std::string::npos)
            << j.dump() << ": " << CheckJsonAsset("ParticleSettings", j);
    }
}

// A burst seen by an orthographic camera: round soft particles tinted by colour over life,
// the nearer ones over the farther ones.
TEST_F(ParticleSystemTest, DrawsCameraFacingQuadsGolden) {
    auto target = RenderTexture::Create(32, 32, 24);
    SceneObject* cam = SceneObject::Create("camera");
    cam->GetTransform()->SetPosition({0, 0, -10});
    auto* camera = cam->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(2);
    camera->SetBackgroundColor(Color(0, 0, 0, 1));
    camera->SetTargetTexture(target);

    ParticleSystem* ps = Quiet();
    ps->SetShape(ParticleShape::Sphere);
    ps->SetShapeRadius(1.4f);
    ps->SetStartSize({0.8f, 1.6f});
    ps->SetStartColor(Color(1, 0.6f, 0.2f, 1));
    ps->SetEndColor(Color(0.2f, 0.4f, 1, 0.5f));
    ps->SetStartLifetime({1, 2});
    ps->SetRandomSeed(3);
    ps->Emit(12);
    Step(4, 0.1f);
    ps->Owner()->AddComponent<ParticleSystemRenderer>();

    Renderer renderer(2);
    std::vector<SceneObject*> roots{ps->Owner()};
    auto list = Renderer::Collect(roots);
    ASSERT_TRUE(renderer.RenderCamera(*camera, list));
    ASSERT_EQ(renderer.LastDrawOrder().size(), 1u);
    EXPECT_TRUE(MatchesGolden(*target, "particles_burst"));

    // A system without particles is not drawn at all.
    ps->Clear();
    ASSERT_TRUE(renderer.RenderCamera(*camera, list));
    EXPECT_TRUE(renderer.LastDrawOrder().empty());
}
