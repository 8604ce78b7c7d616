// Effects run against stand-ins for the engine's particle systems and animators, installed
// through the effect bindings for the length of a test.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effects/EffectBindings.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

namespace corvanta::test {

namespace eng = platform::engine;

// A test sets stopped by hand; speed starts at 1, so after a run it equals the product of the
// factors applied.
class StubParticles : public eng::Behaviour {
    CORVANTA_COMPONENT(StubParticles, eng::Behaviour)
  public:
    bool stopped = false;
    float speed = 1.0f;
};

class StubAnimator : public eng::Behaviour {
    CORVANTA_COMPONENT(StubAnimator, eng::Behaviour)
  public:
    float speed = 1.0f;
    // Hashes in the order of the play calls, so the size is the number of replays.
    std::vector<int> plays;
    std::map<std::string, int> ints;
    std::vector<std::pair<std::string, int>> clipEndEvents;
    // Set by a test together with normalizedTime, and reported back through isInState.
    std::string state;
    float normalizedTime = 0.0f;
};

class EffectsTest : public EngineTest {
  protected:
    EffectsTest() {
        // Taken by reference on purpose: the components look up this same shared table, and
        // changes to a copy would not reach them.
        auto& p = effects::Particles();
        // The cast gives null for other components. The entries below use static_cast without a
        // check, so they rely on being called just for components accepted here.
        p.is = [](const eng::Component& c) { return dynamic_cast<const StubParticles*>(&c); };
        p.isStopped = [](const eng::Component& c) {
            return static_cast<const StubParticles&>(c).stopped;
        };
        p.scaleSpeed = [](eng::Component& c, float f) {
            static_cast<StubParticles&>(c).speed *= f;
        };
        auto& a = effects::Animators();
        a.is = [](const eng::Component& c) { return dynamic_cast<const StubAnimator*>(&c); };
        a.scaleSpeed = [](eng::Component& c, float f) { static_cast<StubAnimator&>(c).speed *= f; };
        a.play = [](eng::Component& c, int hash) {
            static_cast<StubAnimator&>(c).plays.push_back(hash);
        };
        a.setInteger = [](eng::Component& c, const std::string& n, int v) {
            static_cast<StubAnimator&>(c).ints[n] = v;
        };
        a.isInState = [](const eng::Component& c, int layer, const std::string& s, float& t) {
            auto& an = static_cast<const StubAnimator&>(c);
            // The time is written whether or not the state matches, so a caller has to look at the
            // result before using it.
            t = an.normalizedTime;
            return layer == 0 && an.state == s;
        };
        a.addClipEndEvents = [](eng::Component& c, const std::string& f, int arg) {
            static_cast<StubAnimator&>(c).clipEndEvents.emplace_back(f, arg);
        };
    }
    ~EffectsTest() override {
        effects::Particles() = effects::EngineParticles();
        effects::Animators() = effects::EngineAnimators();
    }

    // Returns the new object, so calls nest: Child(Child(fx, "b"), "c") makes a grandchild.
    static eng::SceneObject* Child(eng::SceneObject* parent, const std::string& name) {
        eng::SceneObject* c = eng::SceneObject::Create(name);
        c->GetTransform()->SetParent(parent->GetTransform(), false);
        return c;
    }
};

}  // namespace corvanta::test
