// A 3-D contact as reported to the components of both objects: the other object and the
// contact points.
#pragma once

#include <vector>

#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {

class SceneObject;

struct ContactPoint3D {
    Vector3 point;
    Vector3 normal;
};

struct Contact3D {
    Handle<SceneObject> other;
    std::vector<ContactPoint3D> points;
};

}  // namespace corvanta::platform::engine
