#include "platform/engine/scene/EngineComponents.h"

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine {

void RegisterEngineComponents() {
    ComponentRegistry::Register<Transform>();
}

}  // namespace corvanta::platform::engine
