/*
 * Checks how colours are parsed from and written to HTML strings, and how they convert and
 * combine. Color holds floats and Color32 holds bytes, so the tests compare in bytes where
 * rounding matters. Expected values are given exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/math/Color.h"

using namespace corvanta::platform::engine;

TEST(Color, ParsesHtmlForms) {
    struct Case {
        const char* text;
        Color32 expected;
    };
    // Short forms double each digit, so F80 becomes FF 88 00, and a missing alpha means 255. Names
    // ignore case. "green" is the half-bright HTML green; full green is "lime".
    const Case cases[] = {
        {"#F80", {0xFF, 0x88, 0x00, 0xFF}},
        {"#f80c", {0xFF, 0x88, 0x00, 0xCC}},
        {"#12aB9f", {0x12, 0xAB, 0x9F, 0xFF}},
        {"#12AB9F40", {0x12, 0xAB, 0x9F, 0x40}},
        {"#000000", {0, 0, 0, 255}},
        {"red", {255, 0, 0, 255}},
        {"RED", {255, 0, 0, 255}},
        {"DarkBlue", {0x00, 0x00, 0x8B, 255}},
        {"lightblue", {0xAD, 0xD8, 0xE6, 255}},
        {"grey", {0x80, 0x80, 0x80, 255}},
        {"gray", {0x80, 0x80, 0x80, 255}},
        {"silver", {0xC0, 0xC0, 0xC0, 255}},
        {"orange", {0xFF, 0xA5, 0x00, 255}},
        {"brown", {0xA5, 0x2A, 0x2A, 255}},
        {"green", {0x00, 0x80, 0x00, 255}},
        {"lime", {0x00, 0xFF, 0x00, 255}},
        {"aqua", {0x00, 0xFF, 0xFF, 255}},
        {"fuchsia", {0xFF, 0x00, 0xFF, 255}},
        {"teal", {0x00, 0x80, 0x80, 255}},
    };
    for (const Case& c : cases) {
        // Starts with values that match no case, alpha included, so a channel left unwritten would
        // show.
        Color out(0.1f, 0.2f, 0.3f, 0.4f);
        ASSERT_TRUE(Color::TryParseHtmlString(c.text, out)) << c.text;
        EXPECT_EQ(Color32(out), c.expected) << c.text;
    }
}

TEST(Color, RejectsBadHtmlStringsAndKeepsOutput) {
    // Covers wrong digit counts, signs and spaces among the digits, hex without "#", and names
    // with extra, missing or unknown letters.
    const char* bad[] = {"",       "#",       "#12",  "#12345", "#1234567", "#123456789",
                         "#GGG",   "#12345G", "red ", " red",   "redd",     "re",
                         "123456", "FF0000",  "#-12", "#+12",   "darkred",  "#ff 000"};
    for (const char* text : bad) {
        Color out(0.1f, 0.2f, 0.3f, 0.4f);
        EXPECT_FALSE(Color::TryParseHtmlString(text, out)) << '"' << text << '"';
        EXPECT_EQ(out, Color(0.1f, 0.2f, 0.3f, 0.4f)) << text;
    }
    // A string_view into a longer buffer must stop at its own end.
    const std::string buffer = "#FFF0";
    Color out;
    ASSERT_TRUE(Color::TryParseHtmlString(std::string_view(buffer).substr(0, 4), out));
    EXPECT_EQ(out, Color::White());
}

TEST(Color, HtmlStringsRoundAndClamp) {
    // 0.5 * 255 = 127.5 rounds up to 128, which is 80 in hex. Values outside 0 to 1 are clamped: 2
    // gives FF and -1 gives 00.
    EXPECT_EQ(Color::ToHtmlStringRGB(Color(1, 0.5f, 0)), "FF8000");
    EXPECT_EQ(Color::ToHtmlStringRGBA(Color(2, -1, 0.2f, 0.5f)), "FF003380");
    Color parsed;
    ASSERT_TRUE(
        Color::TryParseHtmlString("#" + Color::ToHtmlStringRGBA(Color32(1, 2, 254, 9)), parsed));
    EXPECT_EQ(Color32(parsed), Color32(1, 2, 254, 9));
}

TEST(Color, ConversionsAndArithmetic) {
    // Each byte value must survive the trip to float and back unchanged.
    for (int v = 0; v < 256; ++v) {
        const Color32 c(v, 255 - v, v / 2, 255);
        ASSERT_EQ(Color32(Color(c)), c) << v;
    }
    EXPECT_EQ(Color32(Color(0.5f, 0.0f, 1.0f, 1.0f)), Color32(128, 0, 255, 255));
    EXPECT_EQ(Color(1, 1, 1).a, 1.0f);
    EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 3.0f), Color::White());
    EXPECT_EQ(Color::Red() * Color(0.5f, 1, 1, 0.5f), Color(0.5f, 0, 0, 0.5f));
    // Division and subtraction act on alpha too: 1 / 2 - 0 leaves 0.5.
    EXPECT_EQ(Color::White() / 2.0f - Color(0.5f, 0.5f, 0.5f, 0), Color(0, 0, 0, 0.5f));
    EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f), Color32(128, 128, 128, 128));
}
