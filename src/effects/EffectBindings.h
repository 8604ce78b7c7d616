// What the effect components need of particle systems and animators, as bindings that answer
// for the engine's ParticleSystem and Animator (EngineParticles, EngineAnimators) unless a
// caller replaces them. Without a binding a component of that kind is not seen: an effect then
// has no particle systems (it counts as finished) and no animators (nothing to speed up,
// restart or drive).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/scene/Component.h"

namespace corvanta::effects {

namespace eng = platform::engine;

struct ParticleBinding {
    // Whether the component is a particle system.
    std::function<bool(const eng::Component&)> is;
    // Whether it has stopped (emitting over and every particle gone).
    std::function<bool(const eng::Component&)> isStopped;
    // Multiplies its simulation speed.
    std::function<void(eng::Component&, float)> scaleSpeed;
};

struct AnimatorBinding {
    std::function<bool(const eng::Component&)> is;
    // Multiplies its playback speed.
    std::function<void(eng::Component&, float)> scaleSpeed;
    // A play request for a state by hash (0: the default state, from its start).
    std::function<void(eng::Component&, int)> play;
    std::function<void(eng::Component&, const std::string&, int)> setInteger;
    // The current state of a layer: whether it has that name, and its normalised time.
    std::function<bool(const eng::Component&, int layer, const std::string& state,
                       float& normalizedTime)>
        isInState;
    // Adds to every clip of its controller an event at the clip's end that sends `function`
    // with the integer argument to the animator's object (no receiver required).
    std::function<void(eng::Component&, const std::string& function, int argument)>
        addClipEndEvents;
};

ParticleBinding& Particles();
AnimatorBinding& Animators();
// The bindings for the engine's own components, which Particles() and Animators() start with.
ParticleBinding EngineParticles();
AnimatorBinding EngineAnimators();

// The particle systems or animators of an object and its children (active or not).
std::vector<eng::Component*> ParticleSystemsIn(const eng::SceneObject& root);
std::vector<eng::Component*> AnimatorsIn(const eng::SceneObject& root);
// The first animator on the object itself.
eng::Component* AnimatorOn(const eng::SceneObject& object);

}  // namespace corvanta::effects
