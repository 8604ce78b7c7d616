// Background music and sound effects for the scripts, with the player's stored choices.
// Registered as "SoundManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class SoundManager : public Manager {
    CORVANTA_COMPONENT(SoundManager, Manager)
  public:
};

}  // namespace corvanta
