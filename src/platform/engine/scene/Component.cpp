/*
 * Answers tag, transform and active-state questions through the owning object, falling back to an
 * empty tag, null or false without one, and hands destruction and enable changes to the current
 * engine if there is one.
 */
#include "platform/engine/scene/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {

Transform* Component::GetTransform() const {
    return owner_ ? owner_->GetTransform() : nullptr;
}

const std::string& Component::Tag() const {
    static const std::string none;
    return owner_ ? owner_->Tag() : none;
}

bool Component::CompareTag(std::string_view tag) const {
    return owner_ && owner_->CompareTag(tag);
}

bool Component::IsActiveAndEnabled() const {
    return !IsDestroyed() && IsEnabled() && owner_ && owner_->ActiveInHierarchy();
}

void Component::DestroyNow() {
    if (Engine* engine = Engine::TryCurrent()) {
        engine->DestroyComponent(*this);
    } else {
        MarkDestroyed();
    }
}

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before the engine is told, so IsEnabled() already gives the new state during that
    // call.
    enabled_ = enabled;
    if (Engine* engine = Engine::TryCurrent()) engine->BehaviourEnabledChanged(*this);
}

}  // namespace corvanta::platform::engine
