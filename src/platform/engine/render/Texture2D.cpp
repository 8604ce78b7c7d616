/*
 * Stores, reads and samples RGBA8 pixels in one Image whose rows run top first, while callers
 * count y from the bottom. Offset does that flip, and the source side of ReadPixels repeats it by
 * hand. Pixel reads pass through GetPixel32, which wraps coordinates, and the float, bilinear and
 * filter-mode forms build on it. Single-pixel writes go through SetPixel32, which drops those
 * outside and applies the format's rule with Keep; Fill and LoadRawTextureData write bytes
 * directly and see to that rule themselves.
 */
#include "platform/engine/render/Texture2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/engine/render/RenderTexture.h"

namespace corvanta::platform::engine {
namespace {

// Red lands in the top byte and alpha in the lowest, so opaque red packs to 0xFF0000FF; the fill
// constants in the format constructor use the same order.
std::uint32_t Pack(const Color32& c) {
    return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) |
           std::uint32_t{c.a};
}

}  // namespace

Texture2D::Texture2D(int width, int height, const Color& fill)
    : image_(std::max(width, 0), std::max(height, 0), Pack(Color32(fill))) {}

std::shared_ptr<Texture2D> Texture2D::Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error) {
    auto image = Image::Decode(bytes, error);
    if (!image) return nullptr;
    auto texture = std::make_shared<Texture2D>(std::move(*image));
    texture->SetName(std::move(name));
    return texture;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes, std::string* error) {
    auto image = Image::Decode(bytes, error);
    if (!image) return false;
    image_ = std::move(*image);
    return true;
}

void Texture2D::Reinitialize(int width, int height) {
    image_ = Image(std::max(width, 0), std::max(height, 0));
}

std::size_t Texture2D::Offset(int x, int y) const {
    // Nothing is checked here, so x and y must already be in range. In a texture 4 wide and 3
    // high, texel (1, 0) lies in stored row 2, and its bytes start at (2 * 4 + 1) * 4 = 36.
    int row = image_.height - 1 - y;
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(image_.width) +
            static_cast<std::size_t>(x)) *
           4;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    // Must come before wrapping: for a size of 0 WrapCoordinate answers 0, which would then be
    // read from a buffer with no pixels.
    if (image_.Empty()) return Color32(0, 0, 0, 0);
    x = WrapCoordinate(x, image_.width, GetWrapMode());
    y = WrapCoordinate(y, image_.height, GetWrapMode());
    const std::uint8_t* p = image_.pixels.data() + Offset(x, y);
    return Color32(p[0], p[1], p[2], p[3]);
}

Color Texture2D::GetPixel(int x, int y) const {
    Color32 c = GetPixel32(x, y);
    return Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// The fills match what Keep makes of a clear pixel: RGB24 starts with alpha 255, Alpha8 with white
// channels and alpha 0.
Texture2D::Texture2D(int width, int height, TextureFormat format)
    : image_(std::max(width, 0), std::max(height, 0),
             format == TextureFormat::RGB24    ? 0x000000FFu
             : format == TextureFormat::Alpha8 ? 0xFFFFFF00u
                                               : 0u),
      format_(format) {}

Color32 Texture2D::Keep(Color32 c) const {
    if (format_ == TextureFormat::RGB24) c.a = 255;
    if (format_ == TextureFormat::Alpha8) c.r = c.g = c.b = 255;
    return c;
}

void Texture2D::SetPixel32(int x, int y, const Color32& in) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    const Color32 color = Keep(in);
    std::uint8_t* p = image_.pixels.data() + Offset(x, y);
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

void Texture2D::SetPixel(int x, int y, const Color& color) {
    SetPixel32(x, y, Color32(color));
}

std::vector<Color32> Texture2D::GetPixels32() const {
    std::vector<Color32> out;
    out.reserve(static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height));
    for (int y = 0; y < image_.height; ++y)
        for (int x = 0; x < image_.width; ++x) out.push_back(GetPixel32(x, y));
    return out;
}

bool Texture2D::SetPixels32(const std::vector<Color32>& pixels) {
    // The exact count keeps pixels[i++] in bounds, since the loops take one entry per texel.
    if (pixels.size() !=
        static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height))
        return false;
    std::size_t i = 0;
    for (int y = 0; y < image_.height; ++y)
        for (int x = 0; x < image_.width; ++x) SetPixel32(x, y, pixels[i++]);
    return true;
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out;
    out.reserve(static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height));
    for (int y = 0; y < image_.height; ++y)
        for (int x = 0; x < image_.width; ++x) out.push_back(GetPixel(x, y));
    return out;
}

bool Texture2D::SetPixels(const std::vector<Color>& pixels) {
    if (pixels.size() !=
        static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height))
        return false;
    std::size_t i = 0;
    for (int y = 0; y < image_.height; ++y)
        for (int x = 0; x < image_.width; ++x) SetPixel32(x, y, Color32(pixels[i++]));
    return true;
}

namespace {

#if defined(__GNUC__) && !defined(__clang__)
// The fog uploads a whole single-channel texture every pass: let the compiler vectorise it.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif
// White texels carrying the bytes as alpha, a word at a time (little-endian words: R lowest).
void ExpandAlphaRow(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                    std::size_t n) {
    for (std::size_t x = 0; x < n; ++x) {
        // The byte becomes the top of the word and the other three stay 255: 0x80 gives
        // 0x80FFFFFF, stored low byte first as FF FF FF 80.
        const std::uint32_t texel = 0x00FFFFFFu | (static_cast<std::uint32_t>(in[x]) << 24);
        // Goes through memcpy because a byte row need not be aligned for 32-bit access.
        std::memcpy(out + x * 4, &texel, 4);
    }
}

}  // namespace

bool Texture2D::LoadRawTextureData(std::span<const std::uint8_t> bytes) {
    const std::size_t per = format_ == TextureFormat::RGBA32  ? 4
                            : format_ == TextureFormat::RGB24 ? 3
                                                              : 1;
    const std::size_t count =
        static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height);
    // A 2 x 2 RGB24 texture takes exactly 12 bytes. Rows carry no padding, which the start offset
    // y * w * per relies on.
    if (bytes.size() != count * per) return false;
    const std::uint8_t* b = bytes.data();
    const std::size_t w = static_cast<std::size_t>(image_.width);
    for (int y = 0; y < image_.height; ++y) {
        // Input row 0 is the bottom one, so Offset places it last in storage; within a row both
        // sides run left to right, so a row can be handled as one block.
        std::uint8_t* row = image_.pixels.data() + Offset(0, y);
        const std::uint8_t* in = b + static_cast<std::size_t>(y) * w * per;
        if (per == 4) {
            std::memcpy(row, in, w * 4);
        } else if (per == 1 && std::endian::native == std::endian::little) {
            // This shortcut depends on byte order; on other machines Alpha8 takes the byte loop
            // below, with the same result.
            ExpandAlphaRow(in, row, w);
        } else {
            for (std::size_t x = 0; x < w; ++x, in += per, row += 4) {
                if (per == 1) {
                    row[0] = row[1] = row[2] = 255;
                    row[3] = in[0];
                } else {
                    row[0] = in[0];
                    row[1] = in[1];
                    row[2] = in[2];
                    row[3] = 255;
                }
            }
        }
    }
    return true;
}

void Texture2D::ReadPixels(const RenderTexture& source, int x, int y, int width, int height,
                           int destX, int destY) {
    const Image* src = source.Pixels();
    if (!src) return;
    for (int j = 0; j < height; ++j) {
        // Source and target are bounded separately, pixel by pixel, so clipping does not shift the
        // rest: with x = -2 and destX = 0, target columns 0 and 1 are skipped and source column 0
        // lands in column 2.
        const int sy = y + j, dy = destY + j;
        if (sy < 0 || sy >= src->height || dy < 0 || dy >= image_.height) continue;
        for (int i = 0; i < width; ++i) {
            const int sx = x + i, dx = destX + i;
            if (sx < 0 || sx >= src->width || dx < 0 || dx >= image_.width) continue;
            const std::uint8_t* p =
                src->pixels.data() +
                (static_cast<std::size_t>(src->height - 1 - sy) * src->width + sx) * 4;
            SetPixel32(dx, dy, Color32(p[0], p[1], p[2], p[3]));
        }
    }
}

void Texture2D::Fill(const Color& color) {
    // Keep runs once up front because the loop bypasses SetPixel32.
    Color32 c = Keep(Color32(color));
    for (std::size_t i = 0; i + 3 < image_.pixels.size(); i += 4) {
        image_.pixels[i] = c.r;
        image_.pixels[i + 1] = c.g;
        image_.pixels[i + 2] = c.b;
        image_.pixels[i + 3] = c.a;
    }
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    if (image_.Empty()) return Color::Clear();
    // Texel centres sit at half positions, hence the 0.5. With width 4, u = 0.5 gives fx = 1.5, an
    // even mix of texels 1 and 2; u = 0 gives -0.5, mixing texel 0 with texel -1, which the wrap
    // mode resolves.
    float fx = u * image_.width - 0.5f;
    float fy = v * image_.height - 0.5f;
    // A plain cast would turn -0.5 into 0 and make tx negative; floor keeps tx and ty from 0 up to
    // 1.
    int x0 = static_cast<int>(std::floor(fx));
    int y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0;
    float ty = fy - y0;
    Color bottom = Color::LerpUnclamped(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
    Color top = Color::LerpUnclamped(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
    return Color::LerpUnclamped(bottom, top, ty);
}

Color Texture2D::Sample(const Vector2& uv) const {
    if (GetFilterMode() == FilterMode::Point) {
        return GetPixel(static_cast<int>(std::floor(uv.x * image_.width)),
                        static_cast<int>(std::floor(uv.y * image_.height)));
    }
    // Trilinear is sampled like bilinear, as there is only one image to read.
    return GetPixelBilinear(uv.x, uv.y);
}

bool Texture2D::ApplySettings(const nlohmann::json& settings, std::string& error) {
    // Settings that are not an object, and absent keys, leave the current modes alone and count as
    // success.
    if (!settings.is_object()) return true;
    if (auto f = settings.find("filter"); f != settings.end()) {
        // A value that is not a string takes the same error path as an unknown name, instead of
        // making get throw.
        auto mode = f->is_string() ? ParseFilterMode(f->get<std::string>()) : std::nullopt;
        if (!mode) {
            error = "unknown filter mode " + f->dump() + " (point, bilinear, trilinear)";
            return false;
        }
        SetFilterMode(*mode);
    }
    if (auto w = settings.find("wrap"); w != settings.end()) {
        auto mode = w->is_string() ? ParseWrapMode(w->get<std::string>()) : std::nullopt;
        if (!mode) {
            error = "unknown wrap mode " + w->dump() + " (repeat, clamp, mirror, mirroronce)";
            return false;
        }
        SetWrapMode(*mode);
    }
    return true;
}

}  // namespace corvanta::platform::engine
