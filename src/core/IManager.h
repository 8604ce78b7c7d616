// Marks the components that are managers of the host (registered with the facade).
#pragma once

namespace corvanta {

class IManager {
  public:
    virtual ~IManager() = default;
};

}  // namespace corvanta
