/*
 * Loads fonts through FreeType, renders their characters to coverage bitmaps and converts text
 * between UTF-8 and code points. A font is built from bytes in memory, and GetGlyph looks in its
 * own face first, then in its fallbacks, then for a replacement character. Rendered glyphs sit in
 * a least-recently-used cache per font, keyed by size and character. Each face has a single
 * current pixel size, so size-dependent calls set it under the font's mutex before they read
 * anything.
 */
#include "platform/engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

namespace {

// One FreeType library per thread that opens faces would be needed for concurrent use; fonts
// are used from the main thread (and under each font's mutex), so one library serves.
FT_Library Library() {
    // Started once. If that fails the null result is kept, and FromBytes reports it on each call.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Held while faces are opened and closed, because both change the shared FT_Library.
std::mutex& LibraryMutex() {
    static std::mutex m;
    return m;
}

std::mutex& DefaultMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Font>& DefaultSlot() {
    static std::shared_ptr<Font> font;
    return font;
}
// Set once the search has run, so a machine without the font is not searched, nor the error
// logged, on every call.
bool& DefaultSearched() {
    static bool searched = false;
    return searched;
}

// Where Debian puts the default face and the CJK faces we know of.
constexpr const char* kDefaultFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
constexpr const char* kCjkFontFiles[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
};

int Clamp(int size) {
    return std::clamp(size, Font::kMinSize, Font::kMaxSize);
}

}  // namespace

struct Font::Face {
    std::vector<std::uint8_t> bytes;  // FreeType reads the face from here for its whole life
    FT_Face face = nullptr;
    int size = 0;  // pixel size currently set on the face
    // The destructor body runs before the members are destroyed, so FreeType lets go of the face
    // while `bytes` still exists.
    ~Face() {
        if (face) {
            std::lock_guard lock(LibraryMutex());
            FT_Done_Face(face);
        }
    }
    // Skips FreeType when the size is already set. On failure `size` keeps its old value, so the
    // next call tries again.
    bool SetSize(int px) {
        if (px == size) return true;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) return false;
        size = px;
        return true;
    }
};

Font::~Font() = default;

std::shared_ptr<Font> Font::FromBytes(std::string name, std::vector<std::uint8_t> bytes,
                                      std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<Font> {
        if (error) *error = why;
        return nullptr;
    };
    if (!Library()) return fail("FreeType could not start");
    if (bytes.empty()) return fail("font '" + name + "' is empty");
    auto face = std::make_unique<Face>();
    // The bytes move into Face before it is opened because FreeType keeps the pointer instead of
    // copying the data.
    face->bytes = std::move(bytes);
    {
        std::lock_guard lock(LibraryMutex());
        if (FT_New_Memory_Face(Library(), face->bytes.data(),
                               static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0)
            return fail("font '" + name + "' is not a TrueType or OpenType face");
    }
    // The library lock must be released by now: failing here destroys `face`, whose destructor
    // takes that lock again.
    if (!FT_IS_SCALABLE(face->face)) return fail("font '" + name + "' has no scalable outlines");
    FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
    std::shared_ptr<Font> font(new Font());
    font->SetName(std::move(name));
    font->family_ = face->face->family_name ? face->face->family_name : "";
    font->face_ = std::move(face);
    return font;
}

// The font is named after the file without its extension, so ".../DejaVuSans.ttf" becomes
// "DejaVuSans". An empty file opens but is refused by FromBytes.
std::shared_ptr<Font> Font::FromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read font file " + path;
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return FromBytes(std::filesystem::path(path).stem().string(), std::move(bytes), error);
}

std::shared_ptr<Font> Font::Default() {
    // Held through the whole search, so threads that ask at the same time wait for one result
    // instead of loading the files twice.
    std::lock_guard lock(DefaultMutex());
    if (DefaultSlot() || DefaultSearched()) return DefaultSlot();
    DefaultSearched() = true;
    std::error_code ec;
    for (const char* path : kDefaultFontFiles) {
        if (!std::filesystem::exists(path, ec)) continue;
        if (auto font = FromFile(path)) {
            DefaultSlot() = font;
            break;
        }
    }
    if (!DefaultSlot()) {
        Log::Error("Font: no default font found (install fonts-dejavu-core)");
        return nullptr;
    }
    // The first CJK face that loads becomes a fallback of the default font. Finding none is not an
    // error.
    for (const char* path : kCjkFontFiles) {
        if (!std::filesystem::exists(path, ec)) continue;
        if (auto cjk = FromFile(path)) {
            DefaultSlot()->AddFallback(cjk);
            break;
        }
    }
    return DefaultSlot();
}

void Font::SetDefault(std::shared_ptr<Font> font) {
    std::lock_guard lock(DefaultMutex());
    DefaultSlot() = std::move(font);
    // Clearing the flag lets SetDefault(nullptr) bring back the search on the next Default() call.
    DefaultSearched() = false;
}

// Null and the font itself are ignored. Order counts, since GetGlyph takes the first fallback that
// has the character.
void Font::AddFallback(std::shared_ptr<Font> font) {
    if (!font || font.get() == this) return;
    std::lock_guard lock(mutex_);
    fallbacks_.push_back(std::move(font));
}

// Answers for this face alone, not its fallbacks; FreeType returns index 0 for an unmapped
// character. It takes no lock, and GetGlyph calls it with mutex_ already held.
bool Font::HasCharacter(char32_t c) const {
    return face_ && FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(c)) != 0;
}

// The caller holds mutex_. The returned pointer leads into the cache and is valid until that entry
// is evicted. The key has the size in its upper half: 'A' at size 16 is 0x1000000041.
const Glyph* Font::Render(char32_t c, int size, bool* missing) {
    const std::uint64_t key = (std::uint64_t(size) << 32) | std::uint32_t(c);
    if (auto it = index_.find(key); it != index_.end()) {
        // Splicing moves the node to the front without invalidating the iterator stored in index_.
        lru_.splice(lru_.begin(), lru_, it->second);
        *missing = !it->second->second.present;
        return &it->second->second;
    }
    Glyph g;
    // Index 0 is still rendered below, giving the face's own missing-glyph shape with present
    // false.
    FT_UInt index = FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(c));
    g.present = index != 0;
    if (face_->SetSize(size) &&
        FT_Load_Glyph(face_->face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
        FT_Render_Glyph(face_->face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        FT_GlyphSlot slot = face_->face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // FreeType advances are in 64ths of a pixel, and adding 32 rounds to the nearest: 672
        // (10.5 pixels) becomes 11.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.coverage.resize(std::size_t(g.width) * g.height);
        for (int y = 0; y < g.height; ++y) {
            // Copied row by row because pitch, the distance between rows in bytes, can differ from
            // the width.
            const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
            std::copy(row, row + g.width, g.coverage.begin() + std::ptrdiff_t(y) * g.width);
        }
    } else {
        g.present = false;
    }
    *missing = !g.present;
    lru_.emplace_front(key, std::move(g));
    index_[key] = lru_.begin();
    // Eviction takes the least recently used entry at the back and removes its index_ key first,
    // while the node holding that key still exists.
    while (lru_.size() > kMaxCachedGlyphs) {
        index_.erase(lru_.back().first);
        lru_.pop_back();
    }
    return &lru_.front().second;
}

// The reference points into a cache, so copy the glyph if it must outlive later lookups.
const Glyph& Font::GetGlyph(char32_t c, int pixelSize) {
    static const Glyph kEmpty;
    if (!face_) return kEmpty;
    const int size = Clamp(pixelSize);
    bool missing = false;
    {
        std::lock_guard lock(mutex_);
        const Glyph* g = Render(c, size, &missing);
        if (!missing) return *g;
    }
    for (const auto& fb : fallbacks_)
        if (fb->HasCharacter(c)) return fb->GetGlyph(c, size);
    // U+FFFD and '?' are the replacements themselves, so when they are missing they skip this step
    // and get the face's missing-glyph shape below.
    if (c != 0xFFFD && c != U'?') {
        std::lock_guard lock(mutex_);
        const char32_t replacement = HasCharacter(0xFFFD) ? char32_t(0xFFFD) : U'?';
        bool dummy = false;
        // The replacement is cached under the missing character's own key too, so the lookup
        // above answers it directly next time (with present = false).
        const Glyph* r = Render(replacement, size, &dummy);
        // A copy is marked absent because the replacement's own cache entry must stay present for
        // text that really contains it.
        Glyph copy = *r;
        copy.present = false;
        const std::uint64_t key = (std::uint64_t(size) << 32) | std::uint32_t(c);
        auto it = index_.find(key);
        it->second->second = std::move(copy);
        return it->second->second;
    }
    std::lock_guard lock(mutex_);
    return *Render(c, size, &missing);
}

FontMetrics Font::Metrics(int pixelSize) {
    FontMetrics m;
    if (!face_) return m;
    std::lock_guard lock(mutex_);
    if (!face_->SetSize(Clamp(pixelSize))) return m;
    const FT_Size_Metrics& s = face_->face->size->metrics;
    m.ascender = static_cast<int>((s.ascender + 32) >> 6);
    // FreeType gives the descender as negative below the baseline, and the sign is flipped here:
    // -256 becomes 4 pixels.
    m.descender = static_cast<int>((-s.descender + 32) >> 6);
    m.lineHeight = static_cast<int>((s.height + 32) >> 6);
    // Keeps stacked lines from overlapping when the font states a small height: ascender 15,
    // descender 4 and height 18 give 19.
    if (m.lineHeight < m.ascender + m.descender) m.lineHeight = m.ascender + m.descender;
    return m;
}

// Works on this face's glyphs only, so a pair with a character drawn from a fallback gets 0. The
// size is set first because FT_KERNING_DEFAULT scales the value to it.
int Font::Kerning(char32_t left, char32_t right, int pixelSize) {
    if (!face_ || !FT_HAS_KERNING(face_->face)) return 0;
    std::lock_guard lock(mutex_);
    if (!face_->SetSize(Clamp(pixelSize))) return 0;
    FT_Vector k{};
    FT_UInt a = FT_Get_Char_Index(face_->face, left);
    FT_UInt b = FT_Get_Char_Index(face_->face, right);
    if (!a || !b || FT_Get_Kerning(face_->face, a, b, FT_KERNING_DEFAULT, &k) != 0) return 0;
    return static_cast<int>((k.x + 32) >> 6);
}

// Adds the advances and the kerning between neighbours, with none after the last character:
// advances 11 and 11 with kerning -1 give 21. Line breaks get no special treatment.
int Font::MeasureWidth(std::u32string_view text, int pixelSize) {
    int w = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        w += GetGlyph(text[i], pixelSize).advance;
        if (i + 1 < text.size()) w += Kerning(text[i], text[i + 1], pixelSize);
    }
    return w;
}

std::size_t Font::CachedGlyphCount() const {
    std::lock_guard lock(mutex_);
    return lru_.size();
}

// A bad sequence yields one U+FFFD and skips a single byte, so decoding resumes at the next
// possible lead byte. The cut-off pair E2 82 therefore gives two replacements.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // The smallest code point allowed for each count of continuation bytes. It rejects overlong
    // forms such as C0 80, which decodes to 0, below 0x80.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The lead byte's top bits give the number of continuation bytes; 0 marks a stray
        // continuation byte or an invalid lead.
        const int n = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
        // The n continuation bytes must all be there.
        bool ok = n > 0 && i + static_cast<std::size_t>(n) < s.size();
        // The mask keeps the lead's payload bits: 5, 4 or 3 for n of 1, 2 or 3. E2 82 AC starts at
        // 2, grows to 0x82 and ends as 0x20AC.
        char32_t cp = n > 0 ? char32_t(c & (0x3F >> n)) : 0;
        for (int k = 1; ok && k <= n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok || cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(n) + 1;
    }
    return out;
}

// Surrogates and values above 0x10FFFF are written as U+FFFD, so the output is valid UTF-8 for
// whatever input. U+20AC takes the three-byte branch and becomes E2 82 AC.
std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace corvanta::platform::engine
