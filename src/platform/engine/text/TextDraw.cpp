/*
 * Turns UTF-8 text into positioned lines and blends glyphs, textures and flat colours into 8-bit
 * RGBA pictures on the CPU. DrawText decodes the text, has LayoutText break it, aligns the lines
 * and passes each visible one to DrawTextLine; a label adds a background and padding around that.
 * Pixel writes go through Blend, after the caller has limited its area to the target's bounds,
 * because Blend checks nothing itself. Screen labels wait in one queue that the render phase draws
 * and empties.
 */
#include "platform/engine/text/TextDraw.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/ScreenOverlay.h"
#include "platform/engine/render/Texture.h"

namespace corvanta::platform::engine {

ScreenRect ScreenRect::Intersect(const ScreenRect& o) const {
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    // Rectangles that do not meet get size 0 instead of a negative one: spans 0..10 and 20..30
    // give x0 = 20, x1 = 10 and width 0, so loops over the result do not run.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

namespace {

std::uint8_t ToByte(float v) {
    // Clamping first keeps the cast in range, and adding 0.5 rounds to nearest: 0.5 becomes 128.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Source-over blend of one colour with coverage a (0..255 scaled by the colour's alpha).
inline void Blend(std::uint8_t* d, std::uint8_t r, std::uint8_t g, std::uint8_t b, int a) {
    if (a <= 0) return;
    if (a >= 255) {
        d[0] = r, d[1] = g, d[2] = b, d[3] = 255;
        return;
    }
    const int ia = 255 - a;
    // Adding 127 before the division rounds instead of cutting off: r = 200 with a = 128 over 100
    // gives (25600 + 12700 + 127) / 255 = 150.
    d[0] = static_cast<std::uint8_t>((r * a + d[0] * ia + 127) / 255);
    d[1] = static_cast<std::uint8_t>((g * a + d[1] * ia + 127) / 255);
    d[2] = static_cast<std::uint8_t>((b * a + d[2] * ia + 127) / 255);
    // An opaque destination stays opaque, since a + (255 * ia + 127) / 255 is a + ia = 255.
    d[3] = static_cast<std::uint8_t>(a + (d[3] * ia + 127) / 255);
}

ScreenRect Bounds(const Image& img) {
    return {0, 0, img.width, img.height};
}

bool IsSpace(char32_t c) {
    // 0x3000 is the ideographic space, so CJK text can break there too.
    return c == U' ' || c == U'\t' || c == 0x3000;
}

}  // namespace

// Fills each line greedily and breaks when the next character would pass the limit. With maxWidth
// 50 and advances of 10, "ab cdef" is full after "ab cd"; at 'e' the line is cut back to "ab",
// "cd" moves down, and the result is "ab" and "cdef".
std::vector<TextLine> LayoutText(std::u32string_view text, Font& font, int fontSize, int maxWidth,
                                 bool wrap) {
    std::vector<TextLine> lines;
    const bool limit = wrap && maxWidth > 0;
    TextLine cur;
    std::size_t lastSpace = std::u32string::npos;  // index in cur.text of the last space
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\n') {
            lines.push_back(std::move(cur));
            cur = {};
            lastSpace = std::u32string::npos;
            continue;
        }
        // Dropped without taking width, so "\r\n" breaks a line just as "\n" does.
        if (c == U'\r') continue;
        const int adv = font.GetGlyph(c, fontSize).advance;
        // A space may pass the limit because the end of a line is trimmed below. The check for an
        // empty line lets a character wider than maxWidth still be placed, instead of leaving an
        // empty line before it.
        if (limit && cur.width + adv > maxWidth && !cur.text.empty() && !IsSpace(c)) {
            TextLine next;
            if (lastSpace != std::u32string::npos) {
                // Break after the last space: the word in progress moves to the next line.
                next.text = cur.text.substr(lastSpace + 1);
                cur.text.resize(lastSpace);
            } else {
                // With no space to break at, the current line stays whole and c starts the next
                // one, which cuts the word between characters.
                next.text.clear();
            }
            cur.width = font.MeasureWidth(cur.text, fontSize);
            next.width = font.MeasureWidth(next.text, fontSize);
            lines.push_back(std::move(cur));
            cur = std::move(next);
            // The text moved down came after the last space, so it holds none itself, and the old
            // index no longer fits the new line.
            lastSpace = std::u32string::npos;
        }
        // Taken before the push, so it is the index the space is about to have.
        if (IsSpace(c)) lastSpace = cur.text.size();
        cur.text.push_back(c);
        cur.width += adv;
    }
    // Runs even when the line is empty: empty text gives one empty line, and a final '\n' adds
    // one.
    lines.push_back(std::move(cur));
    // Trailing spaces take no width at the end of a wrapped line.
    for (auto& l : lines) {
        while (!l.text.empty() && IsSpace(l.text.back())) l.text.pop_back();
        // Lines ended by '\n' or by the end of the text are trimmed as well, so centre and right
        // alignment ignore their trailing spaces.
        l.width = font.MeasureWidth(l.text, fontSize);
    }
    return lines;
}

int DrawTextLine(Image& target, int x, int baseline, std::u32string_view line, Font& font,
                 int fontSize, const Color& color, const ScreenRect& clipIn, float alpha) {
    const ScreenRect clip = clipIn.Intersect(Bounds(target));
    const std::uint8_t r = ToByte(color.r), g = ToByte(color.g), b = ToByte(color.b);
    // Both alphas are multiplied before the clamp, giving one factor of 0..255 for the whole line.
    const int ca = ToByte(color.a * alpha);
    int pen = x;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The reference holds only until the next GetGlyph call, so everything needed from it, the
        // advance included, is read within this pass.
        const Glyph& gl = font.GetGlyph(line[i], fontSize);
        const int gx = pen + gl.left, gy = baseline - gl.top;
        for (int yy = 0; yy < gl.height; ++yy) {
            const int py = gy + yy;
            // Skips the row before a pointer into the target is formed from py, which may be
            // negative or past the last row.
            if (py < clip.y || py >= clip.y + clip.height) continue;
            const std::uint8_t* cov = gl.coverage.data() + std::size_t(yy) * gl.width;
            std::uint8_t* row = target.pixels.data() + std::size_t(py) * target.width * 4;
            for (int xx = 0; xx < gl.width; ++xx) {
                const int px = gx + xx;
                if (px < clip.x || px >= clip.x + clip.width || cov[xx] == 0) continue;
                Blend(row + std::size_t(px) * 4, r, g, b, (cov[xx] * ca + 127) / 255);
            }
        }
        pen += gl.advance;
        // Kerning applies between pairs only, so the returned pen ends with the last character's
        // advance.
        if (i + 1 < line.size()) pen += font.Kerning(line[i], line[i + 1], fontSize);
    }
    return pen;
}

int DrawText(Image& target, const ScreenRect& rect, std::string_view text, const TextStyle& style,
             const ScreenRect* clip, float alpha) {
    std::shared_ptr<Font> font = style.font ? style.font : Font::Default();
    if (!font) return 0;
    // A width of 0 switches wrapping off in LayoutText, but the clip area is then empty too:
    // nothing is drawn and the height is still returned.
    const auto lines = LayoutText(DecodeUtf8(text), *font, style.fontSize, rect.width, style.wrap);
    const FontMetrics m = font->Metrics(style.fontSize);
    const int step = m.lineHeight + style.lineSpacing;
    // Spacing counts only between lines: three lines of height 16 with spacing 4 make a step of 20
    // and a total of 3 * 20 - 4 = 56.
    const int total = static_cast<int>(lines.size()) * step - style.lineSpacing;
    int y = rect.y;
    // Text taller than the rectangle gets a negative offset and overflows evenly: height 40 with
    // total 56 starts 8 pixels above.
    if (style.verticalAlign == VerticalAlign::Middle) y += (rect.height - total) / 2;
    if (style.verticalAlign == VerticalAlign::Bottom) y += rect.height - total;
    ScreenRect area = clip ? rect.Intersect(*clip) : rect;
    for (const auto& line : lines) {
        int x = rect.x;
        if (style.align == TextAlign::Center) x += (rect.width - line.width) / 2;
        if (style.align == TextAlign::Right) x += rect.width - line.width;
        // Here y is the top of the line; lines wholly above or below the area are skipped, yet y
        // still advances for them.
        if (y + step > area.y && y < area.y + area.height)
            DrawTextLine(target, x, y + m.ascender, line.text, *font, style.fontSize, style.color,
                         area, alpha);
        y += step;
    }
    return total;
}

void DrawTextureRect(Image& target, const ScreenRect& rect, const Texture& texture,
                     const Color& tint, const ScreenRect* clip) {
    const Image* src = texture.Pixels();
    // Beyond skipping useless work, this keeps the divisions by rect.width and rect.height below
    // from dividing by zero.
    if (!src || src->Empty() || rect.width <= 0 || rect.height <= 0) return;
    ScreenRect area = rect.Intersect(Bounds(target));
    if (clip) area = area.Intersect(*clip);
    for (int y = area.y; y < area.y + area.height; ++y) {
        // Counted from rect and not from the clipped area, so clipping does not shift or rescale
        // the picture. With 4 source rows over 8 pixels, offset 5 reads row 5 * 4 / 8 = 2.
        const int sy = std::min(src->height - 1, (y - rect.y) * src->height / rect.height);
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int sx = std::min(src->width - 1, (x - rect.x) * src->width / rect.width);
            const std::uint8_t* s = src->pixels.data() + (std::size_t(sy) * src->width + sx) * 4;
            std::uint8_t* d = target.pixels.data() + (std::size_t(y) * target.width + x) * 4;
            Blend(d, ToByte(s[0] / 255.0f * tint.r), ToByte(s[1] / 255.0f * tint.g),
                  ToByte(s[2] / 255.0f * tint.b), (s[3] * ToByte(tint.a) + 127) / 255);
        }
    }
}

void FillRect(Image& target, const ScreenRect& rect, const Color& color, const ScreenRect* clip) {
    ScreenRect area = rect.Intersect(Bounds(target));
    if (clip) area = area.Intersect(*clip);
    const std::uint8_t r = ToByte(color.r), g = ToByte(color.g), b = ToByte(color.b);
    const int a = ToByte(color.a);
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            Blend(target.pixels.data() + (std::size_t(y) * target.width + x) * 4, r, g, b, a);
}

void DrawLabel(RenderTexture& target, const ScreenRect& rect, std::string_view text,
               const LabelStyle& style) {
    Image& img = target.ColorBuffer();
    if (style.background) DrawTextureRect(img, rect, *style.background);
    // Wrapping and line spacing keep the TextStyle defaults, so label text wraps at the padded
    // width.
    TextStyle ts;
    ts.font = style.font;
    ts.fontSize = style.fontSize;
    ts.color = style.textColor;
    ts.align = style.align;
    ts.verticalAlign = style.verticalAlign;
    // Padding larger than the rectangle leaves size 0, not a negative one: width 3 with padding 2
    // gives 0 and no text shows.
    const ScreenRect inner{rect.x + style.padding, rect.y + style.padding,
                           std::max(0, rect.width - 2 * style.padding),
                           std::max(0, rect.height - 2 * style.padding)};
    DrawText(img, inner, text, ts, &inner);
}

ScreenLabels& ScreenLabels::Get() {
    return Engine::Current().Service<ScreenLabels>();
}

void ScreenLabels::Label(const ScreenRect& rect, std::string text, const LabelStyle& style) {
    // Without a running engine the frame counts as 0, so labels then pile up in one queue until
    // drawn or the limit is reached.
    const long frame = Engine::TryCurrent() ? Engine::Current().GetClock().frameCount : 0;
    if (frame != frame_) {
        labels_.clear();
        frame_ = frame;
    }
    // Labels past the limit are dropped silently; the ones queued first are kept.
    if (labels_.size() >= kMaxLabels) return;
    labels_.push_back({rect, std::move(text), style});
}

void ScreenLabels::DrawInto(RenderTexture& target) {
    for (const auto& e : labels_) DrawLabel(target, e.rect, e.text, e.style);
    labels_.clear();
}

void ScreenLabels::RunPhase(FramePhase) {
    auto screen = Graphics::Screen();
    if (screen) {
        DrawInto(*screen);
    } else {
        // With no screen to draw on, the queue is still emptied, so old labels do not appear
        // later.
        labels_.clear();
    }
}

void InstallOverlayText() {
    ScreenOverlay::SetTextDrawer([](RenderTexture& screen, const OverlayLabel& label) {
        LabelStyle style;
        style.fontSize = label.style.fontSize;
        style.textColor = label.style.textColor;  // the overlay drew the background already
        // The casts cut fractions off towards zero: 10.7 becomes 10.
        const ScreenRect rect{static_cast<int>(label.rect.x), static_cast<int>(label.rect.y),
                              static_cast<int>(label.rect.width),
                              static_cast<int>(label.rect.height)};
        DrawLabel(screen, rect, label.text, style);
    });
}

}  // namespace corvanta::platform::engine
