// A 2-D vector of 32-bit integers: grid cells (the sea grid, the fog's texture cells).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvanta::platform::engine {

struct Vector2Int {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(Vector2Int a, Vector2Int b) {
        return a.x == b.x && a.y == b.y;
    }
    friend constexpr bool operator!=(Vector2Int a, Vector2Int b) { return !(a == b); }

    // Both coordinates in one number, for hashing and ordering.
    constexpr std::uint64_t Key() const {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
               static_cast<std::uint32_t>(y);
    }
};

}  // namespace corvanta::platform::engine

template <>
struct std::hash<corvanta::platform::engine::Vector2Int> {
    std::size_t operator()(corvanta::platform::engine::Vector2Int v) const noexcept {
        std::uint64_t k = v.Key() * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(k ^ (k >> 29));
    }
};
