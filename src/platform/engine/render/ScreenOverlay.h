// The immediate-mode on-screen pass: labels asked for during a frame are drawn over the screen
// after every camera has drawn. A label is a rectangle in screen pixels with the origin at the
// top-left (the way on-screen layouts count), a background texture stretched over it and text
// in a colour and size. The text itself goes through a text drawer that the font system
// installs; without one only the backgrounds are drawn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math/Color.h"
#include "platform/engine/math/Rect.h"

namespace corvanta::platform::engine {

class RenderTexture;
class Texture;

struct GuiStyle {
    std::shared_ptr<Texture> background;  // none: no background
    Color textColor = Color::White();
    int fontSize = 12;
};

struct OverlayLabel {
    Rect rect;  // pixels, origin top-left
    std::string text;
    GuiStyle style;
};

class ScreenOverlay {
  public:
    // Draws text into the screen inside a rectangle (origin top-left), with the style's colour and
    // font size.
    using TextDrawer = std::function<void(RenderTexture& screen, const OverlayLabel& label)>;

    // Queues a label for this frame's overlay; labels of earlier frames that were never drawn
    // are dropped.
    static void Label(const Rect& rect, const std::string& text, const GuiStyle& style);
    // This frame's labels, in the order asked for.
    static const std::vector<OverlayLabel>& Pending();
    // Draws the pending labels over `screen` and empties the queue.
    static void Draw(RenderTexture& screen);
    static void SetTextDrawer(TextDrawer drawer);
    static bool HasTextDrawer();
    static void Clear();
};

}  // namespace corvanta::platform::engine
