// A 4-D vector of floats: homogeneous coordinates, matrix rows and columns, shader parameters.
// Equality is approximate (squared distance below 1e-10).
#pragma once

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace corvanta::platform::engine {

// All four components are treated alike: w counts in lengths, dot products, distances and
// equality, and nothing here divides by it.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    // w defaults to 0, which in homogeneous coordinates marks a direction. A point that a matrix
    // should translate needs w = 1 passed explicitly.
    constexpr Vector4(float x_, float y_, float z_, float w_ = 0.0f) : x(x_), y(y_), z(z_), w(w_) {}
    // Explicit, so a Vector3 does not silently become a Vector4 with w = 0.
    explicit constexpr Vector4(const Vector3& v, float w_ = 0.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}
    explicit constexpr Vector4(const Vector2& v, float z_ = 0.0f, float w_ = 0.0f)
        : x(v.x), y(v.y), z(z_), w(w_) {}

    // Drop the trailing components.
    explicit constexpr operator Vector3() const { return {x, y, z}; }
    // Neither conversion divides by w, so a projected point must be divided by its w before it is
    // converted.
    explicit constexpr operator Vector2() const { return {x, y}; }

    // The comparisons avoid pointer arithmetic across separate members, which also keeps the
    // access usable in constant expressions. An index outside 0..3 throws.
    constexpr float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        if (i == 3) return w;
        throw std::out_of_range("Vector4 index out of range");
    }
    constexpr float operator[](int i) const {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        if (i == 3) return w;
        throw std::out_of_range("Vector4 index out of range");
    }

    constexpr void Set(float x_, float y_, float z_, float w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    // Includes w, so the point (0, 0, 0, 1) has squared length 1, not 0.
    constexpr float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Unit length, or zero for vectors too short to have a direction.
    Vector4 Normalized() const {
        // w is part of the length and is scaled too: (0, 0, 0, 2) becomes (0, 0, 0, 1). To
        // normalise only x, y and z, convert to Vector3 first.
        const float m = Magnitude();
        return m > 1e-5f ? Vector4(x / m, y / m, z / m, w / m) : Vector4();
    }
    void Normalize() { *this = Normalized(); }
    constexpr void Scale(const Vector4& s) {
        x *= s.x;
        y *= s.y;
        z *= s.z;
        w *= s.w;
    }
    std::string ToString() const {
        char buf[128];
        // Output beyond 127 characters is cut off and still terminated, which only huge components
        // can reach.
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", x, y, z, w);
        return buf;
    }

    constexpr Vector4& operator+=(const Vector4& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    constexpr Vector4& operator-=(const Vector4& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    constexpr Vector4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    // Divides w along with the rest and does not check for zero, so the caller must rule out a
    // zero divisor.
    constexpr Vector4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }

    static constexpr Vector4 Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Vector4 One() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    static constexpr float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float Distance(const Vector4& a, const Vector4& b) {
        return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w).Magnitude();
    }
    // Each component follows a + (b - a) * t, so t = 0 gives a exactly, while t = 1 may differ
    // from b by rounding. Values of t outside 0..1 extrapolate.
    static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t};
    }
    static constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // Moves towards the target by at most maxDelta, never past it.
    static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDelta) {
        const Vector4 to(target.x - current.x, target.y - current.y, target.z - current.z,
                         target.w - current.w);
        const float sqr = to.SqrMagnitude();
        // Returning the target itself makes arrival exact, so repeated calls settle on it instead
        // of hovering around it. It also keeps a zero distance out of the division below.
        if (sqr == 0.0f || (maxDelta >= 0.0f && sqr <= maxDelta * maxDelta)) return target;
        // The fraction of the remaining way to cover: distance 10 with maxDelta 4 gives 0.4. A
        // negative maxDelta gives a negative fraction and moves away.
        const float f = maxDelta / std::sqrt(sqr);
        return {current.x + to.x * f, current.y + to.y * f, current.z + to.z * f,
                current.w + to.w * f};
    }
    // Picks each component separately, so the result can mix both inputs.
    static constexpr Vector4 Min(const Vector4& a, const Vector4& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z),
                Mathf::Min(a.w, b.w)};
    }
    static constexpr Vector4 Max(const Vector4& a, const Vector4& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z),
                Mathf::Max(a.w, b.w)};
    }
    static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    // The part of v along onNormal; zero for a zero normal.
    static constexpr Vector4 Project(const Vector4& v, const Vector4& onNormal) {
        const float sqr = Dot(onNormal, onNormal);
        // sqr is a squared length, so this treats vectors shorter than 1e-10 as zero and avoids
        // dividing by almost nothing.
        if (sqr < 1e-20f) return {};
        // Dividing by the squared length makes a unit onNormal unnecessary: (3, 4, 0, 0) onto (2,
        // 0, 0, 0) gives 6 / 4 = 1.5 and the result (3, 0, 0, 0).
        const float f = Dot(v, onNormal) / sqr;
        return {onNormal.x * f, onNormal.y * f, onNormal.z * f, onNormal.w * f};
    }
};

constexpr Vector4 operator+(const Vector4& a, const Vector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Vector4 operator-(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
// Negates w as well, so a point with w = 1 ends up with w = -1.
constexpr Vector4 operator-(const Vector4& v) {
    return {-v.x, -v.y, -v.z, -v.w};
}
// Component-wise product (the same as Vector4::Scale).
constexpr Vector4 operator*(const Vector4& a, const Vector4& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
constexpr Vector4 operator*(const Vector4& v, float s) {
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}
constexpr Vector4 operator*(float s, const Vector4& v) {
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}
constexpr Vector4 operator/(const Vector4& v, float s) {
    return {v.x / s, v.y / s, v.z / s, v.w / s};
}
// Two homogeneous vectors for the same point but with different w, such as (1, 1, 1, 1) and (2, 2,
// 2, 2), are not equal here. NaN in either operand makes them unequal.
constexpr bool operator==(const Vector4& a, const Vector4& b) {
    return (a - b).SqrMagnitude() < 1e-10f;
}
constexpr bool operator!=(const Vector4& a, const Vector4& b) {
    return !(a == b);
}

// Lets unqualified calls to ToString work on a Vector4 through argument-dependent lookup.
inline std::string ToString(const Vector4& v) {
    return v.ToString();
}

}  // namespace corvanta::platform::engine
