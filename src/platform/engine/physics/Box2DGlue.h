// Conversions between the engine's values and Box2D's, shared by the physics sources.
#pragma once

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <cmath>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine::physics_glue {

inline b2Vec2 ToB2(const Vector2& v) {
    return {v.x, v.y};
}
inline Vector2 FromB2(const b2Vec2& v) {
    return {v.x, v.y};
}
inline bool Finite(const Vector2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
// The object's turn about z in radians, read from where its x axis points, so that a flip about
// x (a car turned round) does not count as a turn.
inline float AngleOf(const Transform& t) {
    const Vector3 right = t.Right();
    return std::atan2(right.y, right.x);
}

}  // namespace corvanta::platform::engine::physics_glue
