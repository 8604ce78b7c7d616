/*
 * Keeps the labels asked for in the current frame in one process-wide state, then paints them onto
 * the screen image and empties the list. Each label carries its own copy of text and style, so
 * drawing does not depend on the caller's variables. The frame count decides which labels are
 * still current, both when one is queued and when the list is read. The installed text drawer
 * lives in the same state and survives clearing.
 */
#include "platform/engine/render/ScreenOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Sampler.h"
#include "platform/engine/render/Texture.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::engine {
namespace {

struct State {
    std::vector<OverlayLabel> labels;
    // The frame the queued labels belong to. Label moves it forward; Pending only compares it.
    long frame = -1;
    ScreenOverlay::TextDrawer text;
};

State& TheState() {
    static State s;
    return s;
}

// The background stretched over the label's rectangle, blended by its alpha.
void DrawBackground(RenderTexture& screen, const OverlayLabel& label) {
    if (!label.style.background) return;
    const Sampler sampler(label.style.background.get());
    // An unbound sampler answers white, so without this check a texture with no pixels would paint
    // a white rectangle.
    if (!sampler.Bound()) return;
    Image& img = screen.ColorBuffer();
    const Rect& r = label.rect;
    // Rounding outwards takes in partly covered edge pixels, and clamping to the image keeps the
    // row and pixel pointers inside its buffer.
    const int x0 = std::max(0, static_cast<int>(std::floor(r.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(r.y)));
    const int x1 = std::min(img.width, static_cast<int>(std::ceil(r.x + r.width)));
    const int y1 = std::min(img.height, static_cast<int>(std::ceil(r.y + r.height)));
    // Leaves before the divisions by width and height below.
    if (r.width <= 0 || r.height <= 0) return;
    for (int y = y0; y < y1; ++y) {
        // Rows counted from the top; texture coordinates from the bottom.
        const float v = 1.0f - (static_cast<float>(y) + 0.5f - r.y) / r.height;
        std::uint8_t* row = img.pixels.data() + static_cast<std::size_t>(y) * img.width * 4;
        for (int x = x0; x < x1; ++x) {
            // Sampled at the pixel centre: with r.x = 10 and r.width = 20, pixel 10 gives u = 0.5
            // / 20 = 0.025.
            const float u = (static_cast<float>(x) + 0.5f - r.x) / r.width;
            const Color s = sampler.Sample(Vector2(u, v));
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            const float a = std::clamp(s.a, 0.0f, 1.0f);
            for (int k = 0; k < 3; ++k) {
                const float d = kByteToFloat.v[p[k]];
                const float c = k == 0 ? s.r : k == 1 ? s.g : s.b;
                p[k] = Color32::ToByte(c * a + d * (1.0f - a));
            }
            // Coverage adds up: alpha 0.5 over a stored 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
            p[3] = Color32::ToByte(a + kByteToFloat.v[p[3]] * (1.0f - a));
        }
    }
}

}  // namespace

void ScreenOverlay::Label(const Rect& rect, const std::string& text, const GuiStyle& style) {
    State& s = TheState();
    const long frame = Time::FrameCount();
    if (frame != s.frame) {
        s.labels.clear();
        s.frame = frame;
    }
    s.labels.push_back(OverlayLabel{rect, text, style});
}

const std::vector<OverlayLabel>& ScreenOverlay::Pending() {
    State& s = TheState();
    if (s.frame != Time::FrameCount()) s.labels.clear();
    return s.labels;
}

void ScreenOverlay::Draw(RenderTexture& screen) {
    State& s = TheState();
    // Within a label the background goes first so that its text lands on top; later labels cover
    // earlier ones.
    for (const OverlayLabel& label : Pending()) {
        DrawBackground(screen, label);
        if (s.text) s.text(screen, label);
    }
    // A second Draw in the same frame finds nothing left to paint.
    s.labels.clear();
}

void ScreenOverlay::SetTextDrawer(TextDrawer drawer) {
    TheState().text = std::move(drawer);
}

bool ScreenOverlay::HasTextDrawer() {
    return static_cast<bool>(TheState().text);
}

void ScreenOverlay::Clear() {
    TheState().labels.clear();
}

}  // namespace corvanta::platform::engine
