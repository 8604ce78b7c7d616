// Text on pictures: line layout (wrapping at spaces, or anywhere in a run without spaces) and
// glyph compositing straight into a colour buffer, and the immediate-mode label pass: a label is
// a text in a screen rectangle with a style (font size, text colour, background texture), queued
// during the frame and drawn over the screen at the end of its render phase, after the cameras
// and the UI. Rectangles here are whole pixels with the origin at the top-left corner.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/text/Font.h"

namespace corvanta::platform::engine {

struct Image;
class RenderTexture;
class Texture;

// Pixels, origin top-left, y down.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    ScreenRect Intersect(const ScreenRect& o) const;
};

enum class TextAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

struct TextStyle {
    std::shared_ptr<Font> font;  // null: Font::Default()
    int fontSize = 14;
    Color color = Color::White();
    TextAlign align = TextAlign::Left;
    VerticalAlign verticalAlign = VerticalAlign::Top;
    bool wrap = true;     // wrap at the rectangle's width
    int lineSpacing = 0;  // extra pixels between lines
};

struct TextLine {
    std::u32string text;
    int width = 0;
};

// Lines of `text` no wider than maxWidth (when > 0 and wrapping); '\n' always breaks. A word
// wider than the line is cut between characters.
std::vector<TextLine> LayoutText(std::u32string_view text, Font& font, int fontSize, int maxWidth,
                                 bool wrap = true);

// Draws one line with its pen starting at (x, baseline). Pixels outside `clip` are untouched.
// Answers the pen's x after the line.
int DrawTextLine(Image& target, int x, int baseline, std::u32string_view line, Font& font,
                 int fontSize, const Color& color, const ScreenRect& clip, float alpha = 1.0f);

// Lays `text` (UTF-8) out in `rect` by the style and draws it, clipped to rect and `clip`.
// Answers the height the text took.
int DrawText(Image& target, const ScreenRect& rect, std::string_view text, const TextStyle& style,
             const ScreenRect* clip = nullptr, float alpha = 1.0f);

// Stretches a texture's pixels over rect (nearest texel), blended by alpha.
void DrawTextureRect(Image& target, const ScreenRect& rect, const Texture& texture,
                     const Color& tint = Color::White(), const ScreenRect* clip = nullptr);
void FillRect(Image& target, const ScreenRect& rect, const Color& color,
              const ScreenRect* clip = nullptr);

struct LabelStyle {
    int fontSize = 14;
    Color textColor = Color::White();
    std::shared_ptr<Texture> background;  // stretched over the rectangle; none: transparent
    TextAlign align = TextAlign::Left;
    VerticalAlign verticalAlign = VerticalAlign::Top;
    int padding = 2;             // inside the rectangle, on every side
    std::shared_ptr<Font> font;  // null: the default font
};

// Draws a label into a picture at once: the background, then the text inside the padding.
void DrawLabel(RenderTexture& target, const ScreenRect& rect, std::string_view text,
               const LabelStyle& style);

// Gives the render phase's label overlay (ScreenOverlay, whose rectangles count from the
// top-left as these do) its text, drawn with the default font inside the label's rectangle.
void InstallOverlayText();

// The frame's on-screen labels: Label() queues, the render phase draws them over the screen in
// the order queued and forgets them. Labels queued in a frame that does not render are dropped
// when the next frame starts queueing; at most kMaxLabels are kept per frame.
class ScreenLabels final : public EngineSystem {
  public:
    static constexpr FramePhase kPhase = FramePhase::Render;
    static constexpr int kOrder = system_order::kLast;
    static constexpr std::size_t kMaxLabels = 1024;

    // The engine's instance (Engine::Service).
    static ScreenLabels& Get();

    void Label(const ScreenRect& rect, std::string text, const LabelStyle& style = {});
    std::size_t Pending() const { return labels_.size(); }
    // Draws the queued labels into `target` and forgets them (the render phase uses the screen).
    void DrawInto(RenderTexture& target);
    void RunPhase(FramePhase phase) override;

  private:
    struct Entry {
        ScreenRect rect;
        std::string text;
        LabelStyle style;
    };
    std::vector<Entry> labels_;
    long frame_ = -1;
};

}  // namespace corvanta::platform::engine
