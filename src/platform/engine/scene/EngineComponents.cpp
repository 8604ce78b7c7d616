#include "platform/engine/scene/EngineComponents.h"

#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Physics3D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine {

void RegisterEngineComponents() {
    ComponentRegistry::Register<Transform>();
    ComponentRegistry::Register<Rigidbody2D>();
    ComponentRegistry::Register<BoxCollider2D>();
    ComponentRegistry::Register<CircleCollider2D>();
    ComponentRegistry::Register<PolygonCollider2D>();
    ComponentRegistry::Register<EdgeCollider2D>();
    ComponentRegistry::Register<BoxCollider>();
    ComponentRegistry::Register<SphereCollider>();
    ComponentRegistry::Register<AudioSource>();
}

}  // namespace corvanta::platform::engine
