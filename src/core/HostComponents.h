// Registers every host component type with the engine's component registry, so scene files and
// object templates can name them ("Main", "GameManager", ...). Call once before loading a scene.
#pragma once

namespace corvanta {

void RegisterHostComponents();

}  // namespace corvanta
