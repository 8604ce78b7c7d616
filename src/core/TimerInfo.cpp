/*
 * Wraps either an engine object or a shared behaviour, and looks up what to call afresh on each
 * request.
 */
#include "core/TimerInfo.h"

namespace corvanta {

TimerInfo::TimerInfo(std::string name, platform::engine::Object* object)
    : target(object), className(std::move(name)), hasEngineTarget_(object != nullptr) {}

TimerInfo::TimerInfo(std::string name, std::shared_ptr<ITimerBehaviour> behaviour)
    : className(std::move(name)), behaviour_(std::move(behaviour)) {}

ITimerBehaviour* TimerInfo::Behaviour(bool& gone) const {
    gone = false;
    if (behaviour_) return behaviour_.get();
    platform::engine::Object* object = target.Get();
    // hasEngineTarget_ tells a target that died from one that was null from the start, which
    // yields null without setting `gone`.
    if (hasEngineTarget_ && (!object || object->IsDestroyRequested())) {
        gone = true;
        return nullptr;
    }
    return dynamic_cast<ITimerBehaviour*>(object);
}

}  // namespace corvanta
