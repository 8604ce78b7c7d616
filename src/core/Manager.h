// The base of every manager component. Its first-frame and per-frame hooks do nothing; managers
// override what they need.
#pragma once

#include "core/Base.h"
#include "core/IManager.h"

namespace corvanta {

class Manager : public Base, public IManager {
    CORVANTA_COMPONENT(Manager, Base)
  public:
    void OnStart() override;
    void OnUpdate() override;
};

}  // namespace corvanta
