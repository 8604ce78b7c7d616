// An axis-aligned 3-D box given by its centre and half-size (extents): culling, collider
// extents, fog-of-war areas and picking by ray.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/Vector3.h"

namespace corvanta::platform::engine {

struct Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    // `size` is the full size; extents are half of it.
    constexpr Bounds(const Vector3& center_, const Vector3& size_)
        : center(center_), extents(size_ * 0.5f) {}

    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr void SetSize(const Vector3& s) { extents = s * 0.5f; }
    constexpr void SetMinMax(const Vector3& mn, const Vector3& mx) {
        extents = (mx - mn) * 0.5f;
        center = mn + extents;
    }

    // Inclusive on every face.
    constexpr bool Contains(const Vector3& p) const {
        const Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z &&
               p.z <= hi.z;
    }
    // Boxes that touch on a face intersect.
    constexpr bool Intersects(const Bounds& o) const {
        const Vector3 lo = min(), hi = max(), olo = o.min(), ohi = o.max();
        return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z &&
               hi.z >= olo.z;
    }
    constexpr void Encapsulate(const Vector3& p) {
        SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p));
    }
    constexpr void Encapsulate(const Bounds& o) {
        SetMinMax(Vector3::Min(min(), o.min()), Vector3::Max(max(), o.max()));
    }
    // Grows the size by `amount` on each axis (half of it on every face).
    constexpr void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
    constexpr void Expand(const Vector3& amount) { extents += amount * 0.5f; }

    // The point of the box nearest to p (p itself when inside).
    constexpr Vector3 ClosestPoint(const Vector3& p) const {
        const Vector3 lo = min(), hi = max();
        return {Mathf::Clamp(p.x, lo.x, hi.x), Mathf::Clamp(p.y, lo.y, hi.y),
                Mathf::Clamp(p.z, lo.z, hi.z)};
    }
    constexpr float SqrDistance(const Vector3& p) const {
        return (ClosestPoint(p) - p).SqrMagnitude();
    }

    // Slab test. On a hit, `distance` is how far along the ray (in world units, whatever the
    // length of `direction`) the ray enters the box; 0 when the origin is inside. A box wholly
    // behind the origin is missed.
    bool IntersectRay(const Vector3& origin, const Vector3& direction, float& distance) const {
        const Vector3 dir = direction.Normalized();
        const Vector3 lo = min(), hi = max();
        float tNear = -Mathf::Infinity;
        float tFar = Mathf::Infinity;
        for (int axis = 0; axis < 3; ++axis) {
            const float o = origin[axis], d = dir[axis];
            if (std::fabs(d) < 1e-8f) {
                if (o < lo[axis] || o > hi[axis]) return false;
                continue;
            }
            float t1 = (lo[axis] - o) / d;
            float t2 = (hi[axis] - o) / d;
            if (t1 > t2) std::swap(t1, t2);
            tNear = Mathf::Max(tNear, t1);
            tFar = Mathf::Min(tFar, t2);
            if (tNear > tFar) return false;
        }
        if (tFar < 0.0f) return false;
        distance = Mathf::Max(tNear, 0.0f);
        return true;
    }

    std::string ToString() const {
        return "Center: " + center.ToString() + ", Extents: " + extents.ToString();
    }
};

constexpr bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
constexpr bool operator!=(const Bounds& a, const Bounds& b) {
    return !(a == b);
}

inline std::string ToString(const Bounds& b) {
    return b.ToString();
}

}  // namespace corvanta::platform::engine
