// A decoded picture in memory: width, height and tightly packed RGBA8 rows, top row first.
// Decodes PNG and JPEG bytes (downloads, bundle textures, cache files) and encodes PNG; it is
// the pixel payload that texture assets wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta::platform::engine {

struct Image {
    // Pictures wider or higher than this, or with more pixels than kMaxImagePixels, are refused
    // before any pixel memory is allocated, so a hostile header cannot exhaust memory.
    static constexpr int kMaxImageDimension = 16384;
    static constexpr std::size_t kMaxImagePixels = std::size_t{64} * 1024 * 1024;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    Image() = default;
    // A picture of the given size filled with one colour (0xRRGGBBAA).
    Image(int w, int h, std::uint32_t rgba = 0);

    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint32_t GetPixel(int x, int y) const;  // 0xRRGGBBAA; 0 outside the picture
    void SetPixel(int x, int y, std::uint32_t rgba);

    // Each decoder answers nothing on failure and, when asked, a readable reason.
    static std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes,
                                          std::string* error = nullptr);
    static std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes,
                                           std::string* error = nullptr);
    // Picks the decoder from the leading signature bytes.
    static std::optional<Image> Decode(std::span<const std::uint8_t> bytes,
                                       std::string* error = nullptr);

    static bool IsPng(std::span<const std::uint8_t> bytes);
    static bool IsJpeg(std::span<const std::uint8_t> bytes);

    // Empty on failure (an empty picture cannot be encoded).
    std::vector<std::uint8_t> EncodePng() const;
    // quality 1..100; the alpha channel is dropped.
    std::vector<std::uint8_t> EncodeJpeg(int quality = 90) const;
};

}  // namespace corvanta::platform::engine
