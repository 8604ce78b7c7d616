/*
 * Finds particle systems and animators through replaceable sets of functions, so that effect code
 * can work on plain Component references. The two accessors hand out one shared binding each,
 * filled with the engine's version on first use, and an assignment through the returned reference
 * changes what later searches find. A search keeps the components for which the current `is`
 * answers true, and callers pass those on to the other functions of the same binding. The engine
 * versions of these cast without checking, so a component must have passed the matching `is`
 * first.
 */
#include "effects/EffectBindings.h"

#include "platform/engine/animation/AnimationClip.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::effects {

ParticleBinding EngineParticles() {
    ParticleBinding b;
    b.is = [](const eng::Component& c) { return dynamic_cast<const eng::ParticleSystem*>(&c); };
    b.isStopped = [](const eng::Component& c) {
        return static_cast<const eng::ParticleSystem&>(c).IsStopped();
    };
    b.scaleSpeed = [](eng::Component& c, float f) {
        auto& ps = static_cast<eng::ParticleSystem&>(c);
        // Works from the speed the system has now, so calls compound: 1 scaled by 2 and then by 3
        // leaves 6.
        ps.SetSimulationSpeed(ps.SimulationSpeed() * f);
    };
    return b;
}

AnimatorBinding EngineAnimators() {
    AnimatorBinding b;
    b.is = [](const eng::Component& c) { return dynamic_cast<const eng::Animator*>(&c); };
    b.scaleSpeed = [](eng::Component& c, float f) {
        auto& a = static_cast<eng::Animator&>(c);
        a.SetSpeed(a.Speed() * f);
    };
    b.play = [](eng::Component& c, int hash) {
        auto& a = static_cast<eng::Animator&>(c);
        // The default state is looked up in the controller and its hash played instead; with no
        // controller, no states or an index outside the list, the request is dropped.
        if (hash == 0) {
            const auto& controller = a.Controller();
            if (!controller || controller->States().empty()) return;
            const int state = controller->DefaultState();
            if (state < 0 || state >= static_cast<int>(controller->States().size())) return;
            hash = controller->States()[static_cast<std::size_t>(state)].nameHash;
        }
        a.Play(hash);
    };
    b.setInteger = [](eng::Component& c, const std::string& name, int v) {
        static_cast<eng::Animator&>(c).SetInteger(name, v);
    };
    b.isInState = [](const eng::Component& c, int layer, const std::string& state, float& t) {
        const auto info = static_cast<const eng::Animator&>(c).GetCurrentAnimatorStateInfo(layer);
        t = info.normalizedTime;
        return info.IsName(state);
    };
    b.addClipEndEvents = [](eng::Component& c, const std::string& function, int argument) {
        const auto& controller = static_cast<eng::Animator&>(c).Controller();
        if (!controller) return;
        // The event goes onto the clip itself and no earlier one is looked for, so calling twice
        // leaves two events on each clip.
        for (const auto& clip : controller->AnimationClips()) {
            eng::AnimationEvent e;
            e.time = clip->Length();
            e.functionName = function;
            e.parameter = eng::AnimationEvent::Parameter::Int;
            e.intParameter = argument;
            clip->AddEvent(e);
        }
    };
    return b;
}

ParticleBinding& Particles() {
    static ParticleBinding binding = EngineParticles();
    return binding;
}

AnimatorBinding& Animators() {
    static AnimatorBinding binding = EngineAnimators();
    return binding;
}

namespace {

// An empty `is` gives an empty result, since calling an empty std::function would throw.
// Components already marked for destruction are left out. The pointers returned are not owned and
// last no longer than their components.
std::vector<eng::Component*> Matching(const eng::SceneObject& root,
                                      const std::function<bool(const eng::Component&)>& is) {
    std::vector<eng::Component*> out;
    if (!is) return out;
    root.VisitSubtree(true, [&](const eng::SceneObject& o) {
        for (const auto& c : o.Components())
            if (!c->IsDestroyRequested() && is(*c)) out.push_back(c.get());
        return true;
    });
    return out;
}

}  // namespace

std::vector<eng::Component*> ParticleSystemsIn(const eng::SceneObject& root) {
    return Matching(root, Particles().is);
}

std::vector<eng::Component*> AnimatorsIn(const eng::SceneObject& root) {
    return Matching(root, Animators().is);
}

eng::Component* AnimatorOn(const eng::SceneObject& object) {
    const auto& is = Animators().is;
    if (!is) return nullptr;
    for (const auto& c : object.Components())
        if (!c->IsDestroyRequested() && is(*c)) return c.get();
    return nullptr;
}

}  // namespace corvanta::effects
