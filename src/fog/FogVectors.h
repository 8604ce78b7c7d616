// Integer vectors of the fog: fog pixels (Vector2i) and chunk coordinates (Vector3i). Built from
// floats by rounding each component to the nearest integer, halves to even.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/FieldCodec.h"

namespace corvanta::fog {

namespace eng = platform::engine;

// Nearest integer, halves to even; NaN and values beyond the 32-bit range saturate (NaN to 0).
inline std::int32_t RoundHalfEven(double v) {
    // Only NaN differs from itself. It has to be caught first, because it would fail both range
    // tests below and reach the cast.
    if (!(v == v)) return 0;
    // Uses the current rounding mode, which is halves to even by default: 2.5 gives 2, 3.5 gives 4
    // and -0.5 gives 0.
    const double r = std::nearbyint(v);
    // The limits are tested as doubles, which hold them exactly, because casting a value outside
    // the 32-bit range is undefined.
    if (r >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 on its own does not fit a 32-bit int.
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(r);
}

// A plain value pair, passed by copy. Arithmetic among integers stays in integers, while mixing in
// a float or an eng::Vector2 gives an unrounded eng::Vector2.
struct Vector2i {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Vector2i() = default;
    constexpr Vector2i(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}
    // Explicit, since rounding loses information: (2.5, -1.4) becomes (2, -1).
    explicit Vector2i(const eng::Vector2& v) : x(RoundHalfEven(v.x)), y(RoundHalfEven(v.y)) {}

    static constexpr Vector2i zero() { return {0, 0}; }
    static constexpr Vector2i one() { return {1, 1}; }

    float magnitude() const { return std::sqrt(static_cast<float>(sqrMagnitude())); }
    // Computed in 32 bits, so the sum has to fit: with y at 0, x may go up to 46340. magnitude
    // builds on this and shares the limit.
    std::int32_t sqrMagnitude() const { return x * x + y * y; }
    // The count of single steps along the axes: (3, -4) gives 7, where magnitude gives 5.
    std::int32_t manhattanMagnitude() const { return std::abs(x) + std::abs(y); }
    eng::Vector2 normalized() const {
        // Needs a vector other than zero: for (0, 0) the inverse is infinite and both components
        // come out as NaN.
        const float inv = 1.0f / magnitude();
        return {static_cast<float>(x) * inv, static_cast<float>(y) * inv};
    }
    eng::Vector2 vector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }
    // Equal vectors hash alike, but the reverse does not hold: (1, 2) and (2, 1) both give 3, and
    // any vector with x equal to y gives 0. Containers rely on operator== to tell them apart.
    std::size_t GetHashCode() const { return static_cast<std::size_t>(x ^ y); }
    std::string ToString() const {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }

    // Must agree with GetHashCode: a field added to this comparison may stay out of the hash, but
    // one removed from it must leave the hash too.
    friend constexpr bool operator==(Vector2i a, Vector2i b) { return a.x == b.x && a.y == b.y; }
    friend constexpr Vector2i operator+(Vector2i a, Vector2i b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2i operator-(Vector2i a, Vector2i b) { return {a.x - b.x, a.y - b.y}; }
    // Adds the same number to both components; Vector3i has no counterpart.
    friend constexpr Vector2i operator+(Vector2i a, std::int32_t b) { return {a.x + b, a.y + b}; }
    friend constexpr Vector2i operator*(Vector2i a, std::int32_t b) { return {a.x * b, a.y * b}; }
    friend constexpr Vector2i operator*(std::int32_t b, Vector2i a) { return a * b; }
    // Keeps the fraction: (1, 2) + (0.5, 0.5) is (1.5, 2.5). Going back to pixels takes the
    // explicit constructor and its rounding.
    friend eng::Vector2 operator+(Vector2i a, const eng::Vector2& b) {
        return {static_cast<float>(a.x) + b.x, static_cast<float>(a.y) + b.y};
    }
    friend eng::Vector2 operator+(const eng::Vector2& b, Vector2i a) { return a + b; }
    friend eng::Vector2 operator*(Vector2i a, float b) {
        return {static_cast<float>(a.x) * b, static_cast<float>(a.y) * b};
    }
    friend eng::Vector2 operator*(float b, Vector2i a) { return a * b; }
};

// The three-component twin of Vector2i, with the same rounding, value semantics and split between
// integer and float results.
struct Vector3i {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    constexpr Vector3i() = default;
    constexpr Vector3i(std::int32_t x_, std::int32_t y_, std::int32_t z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3i(const eng::Vector3& v)
        : x(RoundHalfEven(v.x)), y(RoundHalfEven(v.y)), z(RoundHalfEven(v.z)) {}

    static constexpr Vector3i zero() { return {0, 0, 0}; }
    static constexpr Vector3i one() { return {1, 1, 1}; }

    float magnitude() const { return std::sqrt(static_cast<float>(sqrMagnitude())); }
    // Three squares share one 32-bit result, so the usable range of each component is smaller than
    // in Vector2i when all are large.
    std::int32_t sqrMagnitude() const { return x * x + y * y + z * z; }
    std::int32_t manhattanMagnitude() const { return std::abs(x) + std::abs(y) + std::abs(z); }
    eng::Vector3 normalized() const {
        // As in Vector2i, the zero vector has no direction and yields NaN.
        const float inv = 1.0f / magnitude();
        return {static_cast<float>(x) * inv, static_cast<float>(y) * inv,
                static_cast<float>(z) * inv};
    }
    eng::Vector3 vector3() const {
        return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }
    // Drops z and keeps x and y, whatever plane the fog lies in.
    eng::Vector2 vector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }
    // XOR of all three, so order does not matter and values can cancel: (1, 2, 3) gives 0.
    std::size_t GetHashCode() const { return static_cast<std::size_t>(x ^ y ^ z); }
    std::string ToString() const {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
    }

    friend constexpr bool operator==(Vector3i a, Vector3i b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    friend constexpr Vector3i operator+(Vector3i a, Vector3i b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend constexpr Vector3i operator-(Vector3i a, Vector3i b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend constexpr Vector3i operator*(Vector3i a, std::int32_t b) {
        return {a.x * b, a.y * b, a.z * b};
    }
    friend constexpr Vector3i operator*(std::int32_t b, Vector3i a) { return a * b; }
    friend eng::Vector3 operator*(Vector3i a, float b) { return a.vector3() * b; }
    friend eng::Vector3 operator*(float b, Vector3i a) { return a * b; }
    friend eng::Vector3 operator+(Vector3i a, const eng::Vector3& b) { return a.vector3() + b; }
    friend eng::Vector3 operator+(const eng::Vector3& b, Vector3i a) { return a + b; }
};

}  // namespace corvanta::fog

// Lets the vector be a key in the standard unordered containers, with the same hash that Lua sees
// through GetHashCode.
template <>
struct std::hash<corvanta::fog::Vector2i> {
    std::size_t operator()(corvanta::fog::Vector2i v) const noexcept { return v.GetHashCode(); }
};
template <>
struct std::hash<corvanta::fog::Vector3i> {
    std::size_t operator()(corvanta::fog::Vector3i v) const noexcept { return v.GetHashCode(); }
};

// Scene files write a Vector2i as [x, y].
template <>
struct corvanta::platform::engine::FieldCodec<corvanta::fog::Vector2i> {
    // Declared as the engine's Vector2 field type, although the saved numbers are whole.
    static constexpr FieldType kType = FieldType::Vector2;
    static nlohmann::json Save(const corvanta::fog::Vector2i& v, RefWriter&) { return {v.x, v.y}; }
    static void Load(corvanta::fog::Vector2i& v, const nlohmann::json& j, RefReader&) {
        // A null in the scene leaves the value that the field already has, such as its default.
        if (j.is_null()) return;
        // Has to come before the indexing below, because reading past the end of a const JSON
        // array is undefined.
        detail::CheckFloats(j, {2}, "[x, y]");
        v = {detail::Number<std::int32_t>(j[0]), detail::Number<std::int32_t>(j[1])};
    }
};
