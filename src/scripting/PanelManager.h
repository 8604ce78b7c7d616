// Creates the UI panels that the scripts ask for and binds them to their Lua tables.
// Registered as "PanelManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class PanelManager : public Manager {
    CORVANTA_COMPONENT(PanelManager, Manager)
  public:
};

}  // namespace corvanta
