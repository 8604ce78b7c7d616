// A 2-D vector of floats: screen and touch positions, UI sizes, 2-D physics.
// Equality is approximate (squared distance below 1e-10) so that values that went through
// a little arithmetic still compare equal.
#pragma once

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/engine/math/Mathf.h"

namespace corvanta::platform::engine {

// Vector3.h includes this header, so including it back would be circular. A forward declaration is
// enough because the constructor below takes a reference.
struct Vector3;

// Set, Scale, Normalize and the compound operators change the vector in place, while the static
// functions return new values. Nothing filters NaN or infinity, so they spread through the
// arithmetic.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    // Drops z; defined in Vector3.h.
    explicit constexpr Vector2(const Vector3& v);

    // An index other than 0 or 1 throws; inside a constant expression the throw turns into a
    // compile error instead.
    constexpr float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        throw std::out_of_range("Vector2 index out of range");
    }
    constexpr float operator[](int i) const {
        if (i == 0) return x;
        if (i == 1) return y;
        throw std::out_of_range("Vector2 index out of range");
    }

    constexpr void Set(float x_, float y_) {
        x = x_;
        y = y_;
    }
    // Cheaper than Magnitude when lengths are only compared, but a large component can overflow to
    // infinity when squared.
    constexpr float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Unit length, or zero for vectors too short to have a direction.
    Vector2 Normalized() const {
        // (3, 4) has length 5 and becomes (0.6, 0.8). A NaN length fails the comparison below and
        // gives the zero vector too.
        const float m = Magnitude();
        return m > 1e-5f ? Vector2(x / m, y / m) : Vector2();
    }
    void Normalize() { *this = Normalized(); }
    constexpr void Scale(const Vector2& s) {
        x *= s.x;
        y *= s.y;
    }
    std::string ToString() const {
        char buf[64];
        // snprintf ends the text at the buffer size, so very large components are cut short rather
        // than written past the end.
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", x, y);
        return buf;
    }

    constexpr Vector2& operator+=(const Vector2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2& operator-=(const Vector2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vector2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }

    static constexpr Vector2 Zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 One() { return {1.0f, 1.0f}; }
    static constexpr Vector2 Up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 Down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 Left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 Right() { return {1.0f, 0.0f}; }

    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) {
        return Vector2(a.x - b.x, a.y - b.y).Magnitude();
    }
    // A t outside 0..1 extrapolates: from 2 to 6, t = 1.5 gives 8.
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // Moves towards the target by at most maxDelta, never past it.
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDelta) {
        const Vector2 to(target.x - current.x, target.y - current.y);
        const float sqr = to.SqrMagnitude();
        // The zero test prevents a division by zero below. The sign of maxDelta is tested
        // separately because squaring loses it; a negative maxDelta falls through and moves away
        // from the target.
        if (sqr == 0.0f || (maxDelta >= 0.0f && sqr <= maxDelta * maxDelta)) return target;
        const float d = std::sqrt(sqr);
        // From (0, 0) to (3, 4) with maxDelta 2, d is 5 and the result is (1.2, 1.6).
        return {current.x + to.x / d * maxDelta, current.y + to.y / d * maxDelta};
    }
    // Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
    static constexpr Vector2 Min(const Vector2& a, const Vector2& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
    }
    static constexpr Vector2 Max(const Vector2& a, const Vector2& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
    }
    // Returns the product and leaves both inputs alone, unlike the member Scale, which overwrites
    // its own vector.
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) {
        return {a.x * b.x, a.y * b.y};
    }
    // Unsigned angle in degrees, 0..180; 0 when either vector is (nearly) zero.
    static float Angle(const Vector2& from, const Vector2& to) {
        const float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
        if (denom < 1e-15f) return 0.0f;
        // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
        const float c = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
        return std::acos(c) * Mathf::Rad2Deg;
    }
    // Angle in degrees, positive when `to` lies counter-clockwise of `from`.
    static float SignedAngle(const Vector2& from, const Vector2& to) {
        // The signed factor is the z part of the 3-D cross product. From (1, 0) to (0, 1) it is 1,
        // giving +90; swapping the arguments gives -90.
        return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
    }
    // Scales the length down and keeps the direction: (6, 8) with maxLength 5 gives (3, 4).
    // maxLength should be non-negative, since the squared comparison ignores its sign but the
    // scaling does not.
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength) {
        const float sqr = v.SqrMagnitude();
        if (sqr <= maxLength * maxLength) return v;
        const float m = std::sqrt(sqr);
        return {v.x / m * maxLength, v.y / m * maxLength};
    }
    // Mirrors a direction off a surface with the given (unit) normal.
    static constexpr Vector2 Reflect(const Vector2& direction, const Vector2& normal) {
        // Direction (1, -1) on normal (0, 1) gives f = 2 and the result (1, 1). A normal that is
        // not unit length would scale the correction by its squared length.
        const float f = -2.0f * Dot(normal, direction);
        return {f * normal.x + direction.x, f * normal.y + direction.y};
    }
    // The vector turned 90 degrees counter-clockwise.
    static constexpr Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
};

constexpr Vector2 operator+(const Vector2& a, const Vector2& b) {
    return {a.x + b.x, a.y + b.y};
}
constexpr Vector2 operator-(const Vector2& a, const Vector2& b) {
    return {a.x - b.x, a.y - b.y};
}
constexpr Vector2 operator-(const Vector2& v) {
    return {-v.x, -v.y};
}
// Component-wise product (the same as Vector2::Scale).
constexpr Vector2 operator*(const Vector2& a, const Vector2& b) {
    return {a.x * b.x, a.y * b.y};
}
// Divides component by component, with no check for a zero in b.
constexpr Vector2 operator/(const Vector2& a, const Vector2& b) {
    return {a.x / b.x, a.y / b.y};
}
constexpr Vector2 operator*(const Vector2& v, float s) {
    return {v.x * s, v.y * s};
}
constexpr Vector2 operator*(float s, const Vector2& v) {
    return {v.x * s, v.y * s};
}
constexpr Vector2 operator/(const Vector2& v, float s) {
    return {v.x / s, v.y / s};
}
// The limit corresponds to a distance of 1e-5. Such equality is not transitive: a may equal b and
// b equal c while a and c differ, so it does not suit keys or hashing. A vector holding NaN is
// unequal even to itself.
constexpr bool operator==(const Vector2& a, const Vector2& b) {
    return (a - b).SqrMagnitude() < 1e-10f;
}
constexpr bool operator!=(const Vector2& a, const Vector2& b) {
    return !(a == b);
}

inline std::string ToString(const Vector2& v) {
    return v.ToString();
}

}  // namespace corvanta::platform::engine
