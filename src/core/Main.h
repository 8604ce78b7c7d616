// The component the start scene carries: on its first frame it starts the host up through the
// facade, which creates every manager on the "GameManager" object.
#pragma once

#include "platform/engine/scene/Component.h"

namespace corvanta {

class Main : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(Main, platform::engine::Behaviour)
  public:
    void OnStart() override;
};

}  // namespace corvanta
