// Registers every host component type with the engine's component registry, so scene files and
// object templates can name them ("Main", "GameManager", ...). Call once before loading a scene.
#pragma once

#include <vector>

namespace corvanta::platform::engine {
class ComponentType;
}

namespace corvanta {

void RegisterHostComponents();

// The host's own component types (not the engine's), as registered.
const std::vector<const platform::engine::ComponentType*>& HostComponentTypes();

}  // namespace corvanta
