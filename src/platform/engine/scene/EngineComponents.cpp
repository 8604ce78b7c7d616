/*
 * Puts the engine's built-in component types into ComponentRegistry, where the scene loader looks
 * up a type name to create a component and finds the fields to save or load. A component whose
 * type has no entry there is left out of saved descriptions and clones, and its name in a scene
 * file is logged as unknown.
 */
#include "platform/engine/scene/EngineComponents.h"

#include "platform/engine/animation/Animator.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Physics3D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/text/TextDraw.h"

namespace corvanta::platform::engine {

void RegisterEngineComponents() {
    InstallOverlayText();  // on-screen labels get their text from the font system
    // Register enters a type's BaseType chain before the type itself and answers the existing
    // entry for a repeat, so these lines need no particular order.
    ComponentRegistry::Register<Transform>();
    ComponentRegistry::Register<Rigidbody2D>();
    ComponentRegistry::Register<BoxCollider2D>();
    ComponentRegistry::Register<CircleCollider2D>();
    ComponentRegistry::Register<PolygonCollider2D>();
    ComponentRegistry::Register<EdgeCollider2D>();
    ComponentRegistry::Register<BoxCollider>();
    ComponentRegistry::Register<SphereCollider>();
    // Scenes and templates name their cameras and renderers too.
    ComponentRegistry::Register<Camera>();
    ComponentRegistry::Register<SpriteRenderer>();
    ComponentRegistry::Register<MeshFilter>();
    ComponentRegistry::Register<MeshRenderer>();
    ComponentRegistry::Register<ParticleSystem>();
    ComponentRegistry::Register<ParticleSystemRenderer>();
    ComponentRegistry::Register<Animator>();
    ComponentRegistry::Register<AudioSource>();
}

}  // namespace corvanta::platform::engine
