// Fonts: TTF/OTF faces read by FreeType from bytes (bundle entries, built-in resources, files),
// rendered to 8-bit coverage glyphs on demand and kept in a bounded per-font cache. A font may
// name fallbacks that serve the characters it lacks (the default font falls back to a CJK face
// when one is installed). Glyph metrics are whole pixels; y grows downwards from the baseline's
// top, as text is laid out in screen space.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/assets/Asset.h"

namespace corvanta::platform::engine {

// One rendered character at one pixel size.
struct Glyph {
    int width = 0;  // coverage bitmap size
    int height = 0;
    int left = 0;                        // pen to the bitmap's left edge
    int top = 0;                         // baseline up to the bitmap's top row
    int advance = 0;                     // pen movement to the next character
    bool present = false;                // false: the font (and its fallbacks) lacks the character
    std::vector<std::uint8_t> coverage;  // width * height, rows top first
};

struct FontMetrics {
    int ascender = 0;    // baseline up to the top of the tallest characters
    int descender = 0;   // baseline down to the lowest point (positive)
    int lineHeight = 0;  // baseline to baseline
};

class Font final : public Asset {
  public:
    static constexpr const char* kTypeName = "Font";
    const char* TypeName() const override { return kTypeName; }
    // Pixel sizes outside this range are clamped.
    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 256;
    // Glyphs kept per font; the least recently used go first.
    static constexpr std::size_t kMaxCachedGlyphs = 2048;

    ~Font() override;

    // Null (and `error`) when the bytes are not a face FreeType can read.
    static std::shared_ptr<Font> FromBytes(std::string name, std::vector<std::uint8_t> bytes,
                                           std::string* error = nullptr);
    static std::shared_ptr<Font> FromFile(const std::string& path, std::string* error = nullptr);

    // The font texts use when they name none: DejaVu Sans from fonts-dejavu-core, with a CJK
    // face as fallback when one is installed. Null, with one error line, when no font is found.
    static std::shared_ptr<Font> Default();
    // Replaces the default (null: search again on the next Default()).
    static void SetDefault(std::shared_ptr<Font> font);

    const std::string& FamilyName() const { return family_; }
    // Characters this font lacks are looked up in the fallbacks, in the order added.
    void AddFallback(std::shared_ptr<Font> font);
    bool HasCharacter(char32_t c) const;

    // The glyph of `c` at `pixelSize`. A character no font has answers the replacement glyph
    // (U+FFFD, else '?') with present = false. The reference stays valid until the next call.
    const Glyph& GetGlyph(char32_t c, int pixelSize);
    FontMetrics Metrics(int pixelSize);
    // Horizontal kerning between two characters (0 when the face has none).
    int Kerning(char32_t left, char32_t right, int pixelSize);
    // The advance width of a line of text (no wrapping).
    int MeasureWidth(std::u32string_view text, int pixelSize);

    std::size_t CachedGlyphCount() const;

  private:
    Font() = default;
    struct Face;
    const Glyph* Render(char32_t c, int size, bool* missing);
    std::string family_;
    std::unique_ptr<Face> face_;
    std::vector<std::shared_ptr<Font>> fallbacks_;
    mutable std::mutex mutex_;
    // Key: size << 32 | code point.
    std::list<std::pair<std::uint64_t, Glyph>> lru_;
    std::unordered_map<std::uint64_t, std::list<std::pair<std::uint64_t, Glyph>>::iterator> index_;
};

// UTF-8 to code points; malformed sequences become U+FFFD, one per bad byte.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace corvanta::platform::engine
