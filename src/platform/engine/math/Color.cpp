/*
 * Turns colours into text and back. Parsing takes one of two paths on the first character: a
 * leading '#' sends the rest through hex decoding, anything else is looked up in a table of names.
 * Both paths build a Color32 that converts to the float Color, so a parsed channel is a whole
 * number of 255ths. The hex writers go through Color32 as well, while Color's ToString prints the
 * floats unrounded to bytes.
 */
#include "platform/engine/math/Color.h"

#include <cstdio>

namespace corvanta::platform::engine {

namespace {

// `rgb` is packed as 0xRRGGBB with no alpha. Names must be in lower case, since the comparison
// folds only the caller's text.
struct NamedColor {
    const char* name;
    std::uint32_t rgb;
};

// The basic HTML colour names with their standard values.
constexpr NamedColor kNamedColors[] = {
    {"red", 0xFF0000},       {"cyan", 0x00FFFF},   {"blue", 0x0000FF},    {"darkblue", 0x00008B},
    {"lightblue", 0xADD8E6}, {"purple", 0x800080}, {"yellow", 0xFFFF00},  {"lime", 0x00FF00},
    {"fuchsia", 0xFF00FF},   {"white", 0xFFFFFF},  {"silver", 0xC0C0C0},  {"grey", 0x808080},
    {"gray", 0x808080},      {"black", 0x000000},  {"orange", 0xFFA500},  {"brown", 0xA52A2A},
    {"maroon", 0x800000},    {"green", 0x008000},  {"olive", 0x808000},   {"navy", 0x000080},
    {"teal", 0x008080},      {"aqua", 0x00FFFF},   {"magenta", 0xFF00FF},
};

// The value 0..15 of a hex digit, or -1 for any other character: 'c' gives 12.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EqualsIgnoreCase(std::string_view text, const char* name) {
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        // `text` has no terminator to rely on, so its length is checked before each read: "re"
        // fails against "red" here.
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    // Rejects text that merely starts with the name, such as "redd".
    return i == text.size();
}

}  // namespace

bool Color::TryParseHtmlString(std::string_view text, Color& out) {
    if (text.empty()) return false;
    if (text[0] != '#') {
        for (const NamedColor& named : kNamedColors) {
            if (EqualsIgnoreCase(text, named.name)) {
                // The casts keep the low 8 bits: for orange, 0xFFA500 >> 8 is 0xFFA5, which leaves
                // 0xA5 for green.
                out = Color32(static_cast<std::uint8_t>(named.rgb >> 16),
                              static_cast<std::uint8_t>(named.rgb >> 8),
                              static_cast<std::uint8_t>(named.rgb), 255);
                return true;
            }
        }
        return false;
    }
    const std::string_view digits = text.substr(1);
    const std::size_t n = digits.size();
    // Also keeps the loop below within the 8 entries of `values`.
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    int values[8];
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = HexDigit(digits[i]);
        if (values[i] < 0) return false;
    }
    // Alpha starts at 255, so the 3- and 6-digit forms come out opaque.
    std::uint8_t channels[4] = {0, 0, 0, 255};
    if (n <= 4) {
        // One digit per channel, doubled: "#F80" is "#FF8800".
        for (std::size_t i = 0; i < n; ++i) channels[i] = static_cast<std::uint8_t>(values[i] * 17);
    } else {
        for (std::size_t i = 0; i < n / 2; ++i)
            channels[i] = static_cast<std::uint8_t>(values[2 * i] * 16 + values[2 * i + 1]);
    }
    out = Color32(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

std::string Color::ToHtmlStringRGB(const Color& c) {
    const Color32 c32(c);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", c32.r, c32.g, c32.b);
    return buf;
}

std::string Color::ToHtmlStringRGBA(const Color& c) {
    const Color32 c32(c);
    char buf[12];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c32.r, c32.g, c32.b, c32.a);
    return buf;
}

std::string Color::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", r, g, b, a);
    return buf;
}

std::string Color32::ToString() const {
    char buf[64];
    // Widened to unsigned to match %u, which prints the channels as numbers 0..255.
    std::snprintf(buf, sizeof buf, "RGBA(%u, %u, %u, %u)", unsigned{r}, unsigned{g}, unsigned{b},
                  unsigned{a});
    return buf;
}

}  // namespace corvanta::platform::engine
