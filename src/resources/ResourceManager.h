// Loads assets from asset bundles with their dependencies and counts references per bundle.
// Registered as "ResourceManager".
#pragma once

#include "core/Manager.h"

namespace corvanta {

class ResourceManager : public Manager {
    CORVANTA_COMPONENT(ResourceManager, Manager)
  public:
};

}  // namespace corvanta
