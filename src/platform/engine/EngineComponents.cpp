/*
 * Registers the engine's built-in component types, Transform and Button, with ComponentRegistry
 * when RegisterEngineComponents is called.
 */
#include "platform/engine/EngineComponents.h"

#include "platform/engine/Button.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Transform.h"

namespace corvanta::platform::engine {

void RegisterEngineComponents() {
    ComponentRegistry::Register<Transform>();
    ComponentRegistry::Register<Button>();
}

}  // namespace corvanta::platform::engine
