/*
 * Checks glyph lookup and caching, UTF-8 conversion, line wrapping, and three ways of drawing
 * labels: directly, queued through an engine step, and through the screen overlay. The font tests
 * share one helper that loads the default font and stop early if there is none. Most expectations
 * compare measured sizes with each other instead of fixing exact pixels, with one golden picture
 * for the look of a label.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Golden.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/ScreenOverlay.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/text/Font.h"
#include "platform/engine/text/TextDraw.h"

namespace corvanta::platform::engine {
namespace {

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. Callers
// therefore check the pointer again before using it.
std::shared_ptr<Font> Dejavu() {
    auto f = Font::Default();
    EXPECT_TRUE(f) << "fonts-dejavu-core is needed";
    return f;
}

TEST(FontTest, GlyphsHaveMetricsAndAreCachedWithinBounds) {
    auto font = Dejavu();
    ASSERT_TRUE(font);
    const Glyph& a = font->GetGlyph(U'A', 16);
    EXPECT_TRUE(a.present);
    EXPECT_GT(a.width, 4);
    EXPECT_GT(a.advance, 4);
    EXPECT_GT(font->Metrics(16).lineHeight, font->Metrics(8).lineHeight);
    // A character no installed face has falls back to a replacement, marked not present.
    const Glyph& missing = font->GetGlyph(0x10FFFD, 16);
    EXPECT_FALSE(missing.present);
    EXPECT_GT(missing.advance, 0);
    // Asks for 50 more distinct characters than the cache may hold, so it has to stay within its
    // limit under pressure. The glyph references above are read before this loop starts.
    for (char32_t c = 0x4E00; c < 0x4E00 + Font::kMaxCachedGlyphs + 50; ++c) font->GetGlyph(c, 9);
    EXPECT_LE(font->CachedGlyphCount(), Font::kMaxCachedGlyphs);
}

TEST(FontTest, BadBytesAreRefusedWithAReason) {
    std::string error;
    // The name passed in reappears in the error text, which lets a reader of the log tell which
    // font failed.
    EXPECT_FALSE(Font::FromBytes("junk", {1, 2, 3, 4}, &error));
    EXPECT_NE(error.find("junk"), std::string::npos);
    EXPECT_FALSE(Font::FromBytes("empty", {}, &error));
}

TEST(FontTest, Utf8DecodingReplacesMalformedBytes) {
    // In the malformed cases each bad byte yields its own U+FFFD: the two bytes of a cut-off
    // sequence give two. Decoding then resumes, so the x after the surrogate survives.
    struct Case {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"a\xC3\xA9", U"a\u00E9"},
        {"\xF0\x9F\x98\x80!", U"\U0001F600!"},
        {"\xE2\x82", U"\uFFFD\uFFFD"},              // cut short at the end
        {"\xC0\xAF", U"\uFFFD\uFFFD"},              // overlong
        {"\xED\xA0\x80x", U"\uFFFD\uFFFD\uFFFDx"},  // an encoded surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(EncodeUtf8(U"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(TextLayoutTest, WrapsAtSpacesAndCutsLongWords) {
    auto font = Dejavu();
    ASSERT_TRUE(font);
    const int w = font->MeasureWidth(U"hello", 12);
    // Takes the wider of the two words, so either one fits on a line alone but both together do
    // not. The space at the break belongs to neither line.
    const int widest = std::max(w, font->MeasureWidth(U"world", 12));
    auto lines = LayoutText(U"hello world", *font, 12, widest + 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, U"hello");
    EXPECT_EQ(lines[1].text, U"world");
    // Twelve letters without a space in the width of "hello" force cuts inside the word, and every
    // piece must still fit.
    lines = LayoutText(U"abcdefghijkl", *font, 12, w);
    EXPECT_GT(lines.size(), 1u);
    for (const auto& l : lines) EXPECT_LE(l.width, w);
    // With width 0 the text is not wrapped for width, and the newline alone makes the two lines.
    EXPECT_EQ(LayoutText(U"a\nb", *font, 12, 0).size(), 2u);
}

// A label with a background and a line of text, pinned by a small picture (tolerance in
// Golden.h).
TEST(LabelTest, DrawsBackgroundAndText) {
    auto target = RenderTexture::Create(48, 20, 0);
    // Fills the target with an opaque grey, so the area around the label has a known colour in the
    // picture.
    target->ColorBuffer() = Image(48, 20, 0x202020FF);
    LabelStyle style;
    style.fontSize = 12;
    style.textColor = Color(1, 1, 0, 1);
    style.background = std::make_shared<Texture2D>(2, 2, Color(0, 0, 0.5f, 1));
    style.align = TextAlign::Center;
    DrawLabel(*target, {2, 2, 44, 16}, "Hi 42", style);
    EXPECT_TRUE(test::MatchesGolden(*target, "label_hi"));
}

TEST(LabelTest, QueuedLabelsDrawOverTheScreenInTheRenderPhase) {
    Engine engine;
    auto screen = RenderTexture::Create(32, 16, 0);
    Graphics::SetScreen(screen);
    engine.SetRenderingEnabled(true);
    // This only queues the label. Drawing happens inside Step, which must also leave the queue
    // empty.
    ScreenLabels::Get().Label({0, 0, 32, 16}, "X", {});
    engine.Step(0.016f);
    EXPECT_EQ(ScreenLabels::Get().Pending(), 0u);
    int lit = 0;
    // Looks at the first byte of each four-byte pixel and counts the bright ones. This shows that
    // text was drawn without depending on its exact shape.
    for (std::size_t i = 0; i < screen->ColorBuffer().pixels.size(); i += 4)
        lit += screen->ColorBuffer().pixels[i] > 128;
    EXPECT_GT(lit, 5);
    // Labels of a frame that never renders do not pile up.
    engine.SetRenderingEnabled(false);
    // Three frames queue one label each while rendering is off, yet at most one may remain, so old
    // labels have to be dropped between frames.
    for (int f = 0; f < 3; ++f) {
        ScreenLabels::Get().Label({0, 0, 8, 8}, "a");
        engine.Step(0.016f);
    }
    EXPECT_LE(ScreenLabels::Get().Pending(), 1u);
    // The screen is global and this test has no fixture to reset it, so it must not stay set after
    // the test.
    Graphics::SetScreen(nullptr);
}

TEST(LabelTest, TheScreenOverlaysLabelsGetTheirText) {
    // Connects the overlay to the text drawing, which has to happen before the overlay draws its
    // labels. Draw then takes the target directly, so neither an engine nor a global screen is
    // needed.
    InstallOverlayText();
    auto screen = RenderTexture::Create(32, 16, 0);
    screen->ColorBuffer() = Image(32, 16, 0x000000FF);
    ScreenOverlay::Label(Rect(0, 0, 32, 16), "X", GuiStyle{});
    ScreenOverlay::Draw(*screen);
    int lit = 0;
    for (std::size_t i = 0; i < screen->ColorBuffer().pixels.size(); i += 4)
        lit += screen->ColorBuffer().pixels[i] > 128;
    EXPECT_GT(lit, 5);  // white text on black, no background
}

}  // namespace
}  // namespace corvanta::platform::engine
