// A texture whose pixels live in memory (RGBA8): decoded from PNG/JPEG bundle entries, built-in
// resources or downloads, or drawn by code. Texel (0, 0) is the bottom-left corner, as in
// texture coordinates; the underlying Image keeps its rows top first.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/Texture.h"

namespace corvanta::platform::engine {

class RenderTexture;

// What a texture keeps of each pixel. Pixels are held as RGBA8 whatever the format; RGB24 keeps
// alpha at 255 and Alpha8 keeps only alpha, its colour channels reading as white, so an alpha
// texture works as a mask when it tints.
enum class TextureFormat { RGBA32, RGB24, Alpha8 };

class Texture2D final : public Texture {
  public:
    static constexpr const char* kTypeName = "Texture2D";
    const char* TypeName() const override { return kTypeName; }

    Texture2D() = default;
    // A texture of the given size filled with one colour (clear black by default).
    Texture2D(int width, int height, const Color& fill = Color::Clear());
    explicit Texture2D(Image image) : image_(std::move(image)) {}
    // A texture of the given size and format, every pixel clear (opaque black for RGB24).
    Texture2D(int width, int height, TextureFormat format);

    // Decodes PNG or JPEG bytes; null (and `error`) when they are not a picture.
    static std::shared_ptr<Texture2D> Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);

    int Width() const override { return image_.width; }
    int Height() const override { return image_.height; }
    const Image* Pixels() const override { return &image_; }
    TextureFormat Format() const { return format_; }

    // Replaces size and pixels with decoded PNG/JPEG bytes; false (pixels kept) on failure.
    bool LoadImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    // Resizes to width x height; the pixels become clear black.
    void Reinitialize(int width, int height);

    // Texel coordinates outside the texture are wrapped by the wrap mode.
    Color GetPixel(int x, int y) const;
    Color32 GetPixel32(int x, int y) const;
    // Writes outside the texture are ignored.
    void SetPixel(int x, int y, const Color& color);
    void SetPixel32(int x, int y, const Color32& color);
    // Every texel, bottom row first, left to right.
    std::vector<Color32> GetPixels32() const;
    // False (nothing written) when the count does not match width * height.
    bool SetPixels32(const std::vector<Color32>& pixels);
    // The float forms of GetPixels32 and SetPixels32.
    std::vector<Color> GetPixels() const;
    bool SetPixels(const std::vector<Color>& pixels);
    // Raw bytes in the texture's format, bottom row first: 4 per pixel for RGBA32, 3 for RGB24,
    // 1 for Alpha8. False (nothing written) when the count does not match.
    bool LoadRawTextureData(std::span<const std::uint8_t> bytes);
    // Copies `rect` (pixels, origin bottom-left) of the source's colour into this texture with
    // its bottom-left corner at (destX, destY). Pixels outside either side are skipped.
    void ReadPixels(const RenderTexture& source, int x, int y, int width, int height, int destX,
                    int destY);
    void Fill(const Color& color);
    // Bilinear sample at normalised coordinates (0..1, origin bottom-left), wrapped.
    Color GetPixelBilinear(float u, float v) const;
    // Sample by the texture's filter mode (point: nearest texel; otherwise bilinear).
    Color Sample(const Vector2& uv) const;
    // Pixels are used directly by the software renderer, so there is nothing to upload.
    void Apply() {}

    const Image& GetImage() const { return image_; }
    std::vector<std::uint8_t> EncodeToPNG() const { return image_.EncodePng(); }

    // Bundle and built-in resource settings: "filter" and "wrap" (see docs/bundles.md).
    bool ApplySettings(const nlohmann::json& settings, std::string& error);

  private:
    std::size_t Offset(int x, int y) const;  // of an in-range texel
    Color32 Keep(Color32 c) const;           // what the format keeps of a colour
    Image image_;
    TextureFormat format_ = TextureFormat::RGBA32;
};

}  // namespace corvanta::platform::engine
