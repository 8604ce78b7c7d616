// Particle systems and animators as scripts drive them.
#include <memory>
#include <string>

#include "platform/engine/animation/Animator.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/lua/PlatformLua.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua::test {
namespace {

using namespace corvanta::platform::engine;

// Fixture whose scripts act on one object named "Firework". The constructor gives it an Animator
// with two states and a ParticleSystem, and the tests fetch both by name from Lua. The loader gets
// its folder and is attached before the state starts, and the engine types are registered on the
// started state.
class LuaAnimationTest : public corvanta::test::EngineTest {
  protected:
    LuaAnimationTest() {
        RegisterEngineComponents();
        loader.SetSupportFolder(
            (corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(state);
        state.Start();
        RegisterPlatformLua(state);
        state.DoString("C = Corvanta", "setup");

        SceneObject* o = SceneObject::Create("Firework");
        auto clip = std::make_shared<AnimationClip>();
        clip->SetName("burst");
        clip->SetLength(0.5f);
        auto c = std::make_shared<AnimatorController>();
        c->AddParameter("state", AnimatorParameterType::Int);
        c->AddParameter("go", AnimatorParameterType::Trigger);
        // Idle has no clip. Fire plays the half-second "burst", so its normalized time is the
        // seconds played divided by 0.5.
        const int idle = c->AddState("Idle", nullptr);
        const int fire = c->AddState("Fire", clip);
        AnimatorTransition t;
        t.destination = fire;
        // Compares parameter 0, the "state" integer added first, with 1. Setting it to 1 from a
        // script lets the next Update move Idle to Fire.
        t.conditions.push_back({AnimatorConditionMode::Equals, 0, 1});
        c->AddTransition(idle, t);
        o->AddComponent<Animator>()->SetController(c);
        // With a zero rate no particles appear over time, so the counts in the tests come from
        // Emit alone.
        o->AddComponent<ParticleSystem>()->SetRateOverTime(0);
    }
    LuaValue Eval(const std::string& code) {
        auto r = state.DoString(code, "test");
        return r.empty() ? LuaValue() : r.front();
    }
    std::string ErrorOf(const std::string& code) {
        try {
            state.DoString(code, "test");
        } catch (const LuaException& e) {
            return e.Message();
        }
        // An empty string means the script ran without error, so a search for expected text in it
        // fails the test.
        return {};
    }

    // Declared before the state so that it is destroyed after the state it is attached to.
    LuaFileLoader loader;
    LuaState state;
};

}  // namespace

TEST_F(LuaAnimationTest, ScriptsDriveAnAnimator) {
    // The first Update only enters Fire. At speed 2 the second adds 0.1 * 2 = 0.2 s, and 0.2 / 0.5
    // gives 0.40. Play with an offset of 0.5 then jumps straight to 0.50, and "1:1" is one clip
    // with one event.
    EXPECT_EQ(Eval(R"(
        local a = C.SceneObject.Find("Firework"):GetComponent("Animator")
        local out = {}
        a:SetInteger("state", 1)
        out[#out + 1] = a:GetInteger("state")
        a:Update(0.1)
        local info = a:GetCurrentAnimatorStateInfo(0)
        out[#out + 1] = tostring(info:IsName("Fire"))
        out[#out + 1] = tostring(info.shortNameHash == C.Animator.StringToHash("Fire"))
        a.speed = 2
        a:Update(0.1)
        out[#out + 1] = string.format("%.2f", a:GetCurrentAnimatorStateInfo(0).normalizedTime)
        a:Play("Idle")
        out[#out + 1] = tostring(a:GetCurrentAnimatorStateInfo(0):IsName("Idle"))
        a:Play(C.Animator.StringToHash("Fire"), 0, 0.5)
        out[#out + 1] = string.format("%.2f", a:GetCurrentAnimatorStateInfo(0).normalizedTime)
        local clips = a.runtimeAnimatorController.animationClips
        clips[1]:AddEvent(clips[1].length, "OnFireOver", 7)
        out[#out + 1] = #clips .. ":" .. clips[1].eventCount
        return table.concat(out, " ")
    )")
                  .AsString(),
              "1 true true 0.40 true 0.50 1:1");
    // In Lua 0/0 is NaN, which the speed setter must refuse.
    EXPECT_NE(ErrorOf("C.SceneObject.Find('Firework'):GetComponent('Animator').speed = 0/0")
                  .find("finite"),
              std::string::npos);
}

TEST_F(LuaAnimationTest, ScriptsDriveAParticleSystem) {
    // Pausing keeps the five particles but reports paused and not playing, hence "truefalse".
    // Simulate(1) at speed 3 ages them 3 s, past their 2 s lifetime, so the count drops to 0.
    EXPECT_EQ(Eval(R"(
        local p = C.SceneObject.Find("Firework"):GetComponent("ParticleSystem")
        local out = {}
        p:Stop(true, C.ParticleSystemStopBehavior.StopEmittingAndClear)
        out[#out + 1] = tostring(p.isStopped)
        p.startLifetime = 2
        p.startSize = 0.5
        p:Play()
        p:Emit(5)
        out[#out + 1] = p.particleCount
        p:Pause()
        out[#out + 1] = tostring(p.isPaused) .. tostring(p.isPlaying)
        p:Play()
        p.simulationSpeed = 3
        p:Simulate(1)  -- three seconds of simulation: their two-second lives are over
        out[#out + 1] = p.particleCount
        out[#out + 1] = p.startLifetime .. "," .. p.startSize
        return table.concat(out, " ")
    )")
                  .AsString(),
              "true 5 truefalse 0 2,0.5");
}

}  // namespace corvanta::platform::lua::test
