// Drives the boot from the moment the managers exist to the main script, then forwards focus,
// pause and quit to the scripts. Registered as "GameManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class GameManager : public Manager {
    CORVANTA_COMPONENT(GameManager, Manager)
  public:
};

}  // namespace corvanta
