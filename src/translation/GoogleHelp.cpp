/*
 * Converts text between UTF-8 and UTF-16 units and reads single units and decimal numbers out of
 * it. The functions share no state and answer bad input with a fixed value, U+FFFD or 0, instead
 * of an error. GoogleTrans builds its token on them: it converts key and text with ToUtf16 and
 * reads the numbers with Number.
 */
#include "translation/GoogleHelp.h"

#include <charconv>

namespace corvanta {

std::u16string GoogleHelp::ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t u = 0;
        if (c < 0x80) {
            n = 1;
            u = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
            u = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
            u = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
            u = c & 0x07;
        }
        // A byte that matches no lead pattern leaves n at 0. The length test comes before the
        // loop, so a sequence cut off at the end of the text is never read past it.
        bool ok = n != 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            u = (u << 6) | (cc & 0x3F);
        }
        // Overlong forms and values past U+10FFFF are not characters; an encoded surrogate
        // (which ToUtf8 writes for a lone one) is kept so texts survive the round trip.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below the two-byte minimum 0x80, and are refused.
        if (ok && (u < kMin[n] || u > 0x10FFFF)) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so valid text after a broken sequence survives: E4 BD 41
            // gives U+FFFD, U+FFFD, "A".
            ++i;
            continue;
        }
        if (u >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            u -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(u));
        }
        i += n;
    }
    return out;
}

std::string GoogleHelp::ToUtf8(std::u16string_view units) {
    std::string out;
    // Three bytes per unit is the upper bound, as a surrogate pair needs four bytes for two units.
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if ((u & 0xFC00) == 0xD800 && i + 1 < units.size() && (units[i + 1] & 0xFC00) == 0xDC00) {
            u = 0x10000 + ((u & 0x3FF) << 10) + (units[i + 1] & 0x3FF);
            ++i;
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

char16_t GoogleHelp::charAt(std::u16string_view text, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= text.size()) return 0;
    return text[static_cast<std::size_t>(index)];
}

int GoogleHelp::charCodeAt(std::u16string_view text, std::int64_t index) {
    return charAt(text, index);
}

std::int32_t GoogleHelp::Number(std::u16string_view text) {
    // Only ASCII signs and digits can parse; anything else fails the whole text.
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F) return 0;
        ascii += static_cast<char>(c);
    }
    std::string_view view(ascii);
    // from_chars accepts a minus but no plus, so the plus is removed first; without the second
    // test "+-5" would parse as -5.
    if (view.starts_with('+')) {
        view.remove_prefix(1);
        if (view.starts_with('-')) return 0;
    }
    if (view.empty()) return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    // from_chars stops at the first non-digit, so "12a" is caught by the end test; a value beyond
    // 64 bits is caught by the error code.
    if (ec != std::errc() || end != view.data() + view.size()) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace corvanta
