#include "effects/EffectBindings.h"

#include "platform/engine/scene/SceneObject.h"

namespace corvanta::effects {

ParticleBinding& Particles() {
    static ParticleBinding binding;
    return binding;
}

AnimatorBinding& Animators() {
    static AnimatorBinding binding;
    return binding;
}

namespace {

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
