// One registration with the timer manager: the target it calls, how often it has been called,
// and the flags that pause it or remove it at the end of the next tick. Shared: the manager and
// whoever registered it hold the same entry, and the manager tells entries apart by identity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ITimerBehaviour.h"
#include "platform/engine/scene/Object.h"

namespace corvanta {

class TimerInfo {
  public:
    // `target` should be an engine object that implements ITimerBehaviour; any other object is
    // an error when the timer ticks.
    TimerInfo(std::string className, platform::engine::Object* target);
    // A target that is not an engine object (a script table, a host helper); the entry keeps
    // it alive.
    TimerInfo(std::string className, std::shared_ptr<ITimerBehaviour> behaviour);

    std::int64_t tick = 0;
    bool stop = false;
    // "delete" to the scripts; the word is reserved in C++.
    bool delete_ = false;
    platform::engine::Handle<platform::engine::Object> target;
    std::string className;

    // The behaviour to call: the shared one, else the engine target when it is alive and is a
    // timer behaviour. `gone` is set when the engine target has been destroyed.
    ITimerBehaviour* Behaviour(bool& gone) const;
    bool HasEngineTarget() const { return hasEngineTarget_; }

  private:
    std::shared_ptr<ITimerBehaviour> behaviour_;
    bool hasEngineTarget_ = false;
};

}  // namespace corvanta
