// A texture bound for drawing: its pixels, filtering, wrapping and the material's scale and
// offset, resolved once per draw so that shaders sample without looking anything up.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector4.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/Texture.h"

namespace corvanta::platform::engine {

// Byte value / 255 for each of the 256 byte values.
struct ByteToFloat {
    float v[256];
    constexpr ByteToFloat() : v() {
        for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.0f;
    }
};
inline constexpr ByteToFloat kByteToFloat{};

class Sampler {
  public:
    Sampler() = default;
    // Null or empty textures sample as `blank`.
    Sampler(const Texture* texture, const Vector4& scaleOffset = Vector4(1, 1, 0, 0),
            const Color& blank = Color::White())
        : scaleOffset_(scaleOffset), blank_(blank) {
        const Image* image = texture ? texture->Pixels() : nullptr;
        if (!image || image->Empty()) return;
        Bind(*image, texture->GetFilterMode(), texture->GetWrapMode());
    }
    void Bind(const Image& image, FilterMode filter, TextureWrapMode wrap) {
        pixels_ = image.pixels.data();
        width_ = image.width;
        height_ = image.height;
        point_ = filter == FilterMode::Point;
        wrap_ = wrap;
    }

    bool Bound() const { return pixels_ != nullptr; }
    const std::uint8_t* Data() const { return pixels_; }
    // Points the sampler at another copy of the same pixels.
    void SetData(const std::uint8_t* pixels) { pixels_ = pixels; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Texel (x, y), (0, 0) at the bottom left, wrapped by the wrap mode.
    Color Texel(int x, int y) const {
        x = Wrap(x, width_);
        y = Wrap(y, height_);
        const std::uint8_t* p =
            pixels_ + (static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4;
        return {kByteToFloat.v[p[0]], kByteToFloat.v[p[1]], kByteToFloat.v[p[2]],
                kByteToFloat.v[p[3]]};
    }

    // Normalised coordinates (origin bottom left) after the scale and offset.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    Color
    Sample(Vector2 uv) const {
        if (!pixels_) return blank_;
        float u = uv.x * scaleOffset_.x + scaleOffset_.z;
        float v = uv.y * scaleOffset_.y + scaleOffset_.w;
        // Far outside coordinates are folded back first so the texel arithmetic stays in range.
        if (!(std::fabs(u) < kFold) || !(std::fabs(v) < kFold)) {
            if (!(std::isfinite(u) && std::isfinite(v))) return blank_;
            u = std::fmod(u, kFold);
            v = std::fmod(v, kFold);
        }
        const float fx = u * static_cast<float>(width_);
        const float fy = v * static_cast<float>(height_);
        if (point_) return Texel(Floor(fx), Floor(fy));
        return Bilinear(fx, fy);
    }

    // Whether the coordinates are finite and near enough to sample without folding (with a
    // margin, so points between two such coordinates are too).
    bool InRange(Vector2 uv) const {
        const float u = uv.x * scaleOffset_.x + scaleOffset_.z;
        const float v = uv.y * scaleOffset_.y + scaleOffset_.w;
        return std::fabs(u) < kFold * 0.5f && std::fabs(v) < kFold * 0.5f;
    }
    // For a span of `count` pixels whose coordinates start at `uv` and step by `step` (both
    // ends InRange): whether every pixel lands on a texel centre of one texel row, one texel
    // further along per pixel, so that filtering answers the texel itself (a sprite drawn at
    // its own size). Then (x, y) is the first texel, to read with Texel.
    bool TexelAligned(Vector2 uv, Vector2 step, int count, int& x, int& y) const {
        if (!pixels_) return false;
        const float w = static_cast<float>(width_), h = static_cast<float>(height_);
        const float sx = step.x * scaleOffset_.x * w, sy = step.y * scaleOffset_.y * h;
        const float n = static_cast<float>(count);
        // The drift over the span stays far below a texel's 1/255 of a step in colour.
        if (!(std::fabs(sx - 1.0f) * n < 1e-3f) || !(std::fabs(sy) * n < 1e-3f)) return false;
        const float fx = (uv.x * scaleOffset_.x + scaleOffset_.z) * w - 0.5f;
        const float fy = (uv.y * scaleOffset_.y + scaleOffset_.w) * h - 0.5f;
        const float rx = std::nearbyint(fx), ry = std::nearbyint(fy);
        if (!(std::fabs(fx - rx) < 1e-3f) || !(std::fabs(fy - ry) < 1e-3f)) return false;
        x = static_cast<int>(rx);
        y = static_cast<int>(ry);
        return true;
    }

    // Sample for coordinates InRange answered true for.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    Color
    SampleInRange(Vector2 uv) const {
        if (!pixels_) return blank_;
        const float fx = (uv.x * scaleOffset_.x + scaleOffset_.z) * static_cast<float>(width_);
        const float fy = (uv.y * scaleOffset_.y + scaleOffset_.w) * static_cast<float>(height_);
        if (point_) return Texel(Floor(fx), Floor(fy));
        return Bilinear(fx, fy);
    }

  private:
    static constexpr float kFold = 65536.0f;

    // Floor of a value well inside the int range, without a library call.
    static int Floor(float f) {
        const int i = static_cast<int>(f);
        return f < static_cast<float>(i) ? i - 1 : i;
    }

    Color Bilinear(float fx, float fy) const {
        const float bx = fx - 0.5f;
        const float by = fy - 0.5f;
        const int x0 = Floor(bx);
        const int y0 = Floor(by);
        const float tx = bx - static_cast<float>(x0);
        const float ty = by - static_cast<float>(y0);
        const Color a = Texel(x0, y0), b = Texel(x0 + 1, y0);
        const Color c = Texel(x0, y0 + 1), d = Texel(x0 + 1, y0 + 1);
        const Color bottom = Color::LerpUnclamped(a, b, tx);
        const Color top = Color::LerpUnclamped(c, d, tx);
        return Color::LerpUnclamped(bottom, top, ty);
    }

    int Wrap(int c, int size) const {
        if (static_cast<unsigned>(c) < static_cast<unsigned>(size)) return c;
        return Texture::WrapCoordinate(c, size, wrap_);
    }

    const std::uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool point_ = false;
    TextureWrapMode wrap_ = TextureWrapMode::Repeat;
    Vector4 scaleOffset_{1, 1, 0, 0};
    Color blank_ = Color::White();
};

}  // namespace corvanta::platform::engine
