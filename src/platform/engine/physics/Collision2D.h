// What the 2-D physics reports: a contact between two colliders (handed to both sides, each
// seeing the other as `collider`) and a ray-cast hit.
#pragma once

#include <vector>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {

class Collider2D;
class Rigidbody2D;
class SceneObject;

struct ContactPoint2D {
    Vector2 point;
    // Points from the other collider towards the receiving one: the way the receiver is pushed.
    Vector2 normal;
    float separation = 0.0f;  // negative while the shapes overlap
};

struct Collision2D {
    Handle<Collider2D> collider;       // the other side's collider
    Handle<Collider2D> otherCollider;  // the receiver's own collider
    Handle<Rigidbody2D> rigidbody;     // the other side's body (empty for a body-less collider)
    Handle<Rigidbody2D> otherRigidbody;
    Handle<SceneObject> gameObject;  // the other side's object
    std::vector<ContactPoint2D> contacts;
    Vector2 relativeVelocity;  // other's velocity minus the receiver's, at the contact
};

struct RaycastHit2D {
    Handle<Collider2D> collider;  // empty: nothing was hit
    Vector2 point;
    Vector2 normal;
    float distance = 0.0f;
    float fraction = 0.0f;  // of the cast length
    explicit operator bool() const { return collider.Get() != nullptr; }
};

}  // namespace corvanta::platform::engine
