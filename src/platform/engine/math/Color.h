// Colours: Color holds linear 0..1 floats for arithmetic and blending, Color32 holds the 8-bit
// channels of pixel buffers. Also the HTML colour notation used by UI text and scripts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/Vector4.h"

namespace corvanta::platform::engine {

// Declared ahead because Color has a constructor from Color32, which is itself defined only after
// Color.
struct Color32;

// Channels are not held to 0..1: arithmetic may leave them above or below, and they are clamped
// only on conversion to Color32.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;  // opaque unless said otherwise, also when default-constructed

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    // Each channel / 255.
    constexpr Color(const Color32& c);  // NOLINT: converting on purpose, like the reverse
    // Maps r, g, b, a to x, y, z, w in both directions. Both conversions are explicit, so a vector
    // is not taken for a colour unasked.
    explicit constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    explicit constexpr operator Vector4() const { return {r, g, b, a}; }

    // Indices 0..3 are r, g, b, a; any other index, negative ones included, throws.
    constexpr float& operator[](int i) {
        if (i == 0) return r;
        if (i == 1) return g;
        if (i == 2) return b;
        if (i == 3) return a;
        throw std::out_of_range("Color index out of range");
    }
    constexpr float operator[](int i) const {
        if (i == 0) return r;
        if (i == 1) return g;
        if (i == 2) return b;
        if (i == 3) return a;
        throw std::out_of_range("Color index out of range");
    }

    // Perceived brightness (Rec. 601 weights).
    constexpr float Grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    // The largest of r, g and b; alpha is left out.
    constexpr float MaxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

    // Alpha is blended like the other channels. A t outside 0..1 extrapolates: from 0.2 to 0.6 at
    // t = 1.5 gives 0.8.
    static constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
    static constexpr Color Lerp(const Color& x, const Color& y, float t) {
        return LerpUnclamped(x, y, Mathf::Clamp01(t));
    }

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    // Full green, which the HTML names call "lime"; the name "green" parses to the darker
    // 0x008000.
    static constexpr Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color Blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color Yellow() { return {1.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color Cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
    // Becomes byte 128 in a Color32, the same as the name "gray". The parsed name is 128/255,
    // about 0.502, so the two floats do not compare equal.
    static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static constexpr Color Grey() { return Gray(); }
    // Black with zero alpha, unlike a default-constructed Color, which is opaque black.
    static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    // Accepts "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits in either case) and the basic
    // colour names, case-insensitively. Anything else returns false and leaves `out` untouched.
    static bool TryParseHtmlString(std::string_view text, Color& out);
    // "RRGGBB" / "RRGGBBAA", upper case, no '#'; channels are clamped and rounded to 8 bits.
    static std::string ToHtmlStringRGB(const Color& c);
    static std::string ToHtmlStringRGBA(const Color& c);

    std::string ToString() const;
};

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Each channel clamped to 0..1, times 255, rounded to the nearest value.
    constexpr Color32(const Color& c)  // NOLINT: converting on purpose
        : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

    static constexpr Color32 Lerp(const Color32& x, const Color32& y, float t) {
        return LerpUnclamped(x, y, Mathf::Clamp01(t));
    }
    // Blends on the byte values without going through Color. A t outside 0..1 extrapolates, but
    // each channel stops at 0 or 255.
    static constexpr Color32 LerpUnclamped(const Color32& x, const Color32& y, float t) {
        return {Mix(x.r, y.r, t), Mix(x.g, y.g, t), Mix(x.b, y.b, t), Mix(x.a, y.a, t)};
    }

    std::string ToString() const;

    // NaN maps to 0.
    static constexpr std::uint8_t ToByte(float v) {
        // Clamping comes before the cast because converting an out-of-range float to an integer is
        // undefined. NaN fails `v > 0.0f` and so takes the 0 branch. Adding 0.5 makes the
        // truncating cast round: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
        const float f = (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f;
        return static_cast<std::uint8_t>(f);
    }

  private:
    // Works in float so that the difference may be negative, then clamps and rounds as ToByte
    // does. From 10 to 20 at t = 0.25 is 12.5, stored as 13; from 200 to 250 at t = 2 is 300,
    // stored as 255.
    static constexpr std::uint8_t Mix(std::uint8_t x, std::uint8_t y, float t) {
        const float v = static_cast<float>(x) + (static_cast<float>(y) - x) * t;
        return static_cast<std::uint8_t>((v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f) + 0.5f);
    }
};

// Defined here because it reads the members of Color32, which must be complete by now. Bytes
// survive the round trip, as ToByte rounds n / 255 back to n.
constexpr Color::Color(const Color32& c)
    : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

// Alpha takes part in the arithmetic and nothing is clamped: the sum of two opaque colours has
// alpha 2. Color32 operands convert to Color first, so the result is a Color.
constexpr Color operator+(const Color& x, const Color& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
constexpr Color operator-(const Color& x, const Color& y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
// Component-wise product (tinting).
constexpr Color operator*(const Color& x, const Color& y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
// Scales alpha too: white times 0.5 is half-transparent grey.
constexpr Color operator*(const Color& c, float s) {
    return {c.r * s, c.g * s, c.b * s, c.a * s};
}
constexpr Color operator*(float s, const Color& c) {
    return c * s;
}
constexpr Color operator/(const Color& c, float s) {
    return {c.r / s, c.g / s, c.b / s, c.a / s};
}
// The compound forms assign the result of the binary operators, so a change to those carries over
// here.
constexpr Color& operator+=(Color& x, const Color& y) {
    return x = x + y;
}
constexpr Color& operator-=(Color& x, const Color& y) {
    return x = x - y;
}
constexpr Color& operator*=(Color& x, const Color& y) {
    return x = x * y;
}
constexpr Color& operator*=(Color& x, float s) {
    return x = x * s;
}
constexpr Color& operator/=(Color& x, float s) {
    return x = x / s;
}
// Approximate, like the vectors: squared channel distance below 1e-10.
constexpr bool operator==(const Color& x, const Color& y) {
    const Color d = x - y;
    // One 8-bit step in a single channel, 1/255, squares to about 1.5e-5 and counts as different;
    // a gap of 0.000005 squares to 2.5e-11 and counts as equal. Closeness does not chain: x == y
    // and y == z do not ensure x == z. A NaN channel makes the colours unequal, even to
    // themselves.
    return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a < 1e-10f;
}
constexpr bool operator!=(const Color& x, const Color& y) {
    return !(x == y);
}

// Exact, as bytes carry no rounding noise.
constexpr bool operator==(const Color32& x, const Color32& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
constexpr bool operator!=(const Color32& x, const Color32& y) {
    return !(x == y);
}

inline std::string ToString(const Color& c) {
    return c.ToString();
}
inline std::string ToString(const Color32& c) {
    return c.ToString();
}

}  // namespace corvanta::platform::engine
