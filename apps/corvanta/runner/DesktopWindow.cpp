/*
 * Shows the engine's screen in an SDL window and feeds the window's mouse and keys to the engine's
 * input. Open builds the window, renderer and texture; after that the caller alternates Pump,
 * which drains the SDL events, and Present, which uploads the screen buffer. Pump hands what it
 * saw to an optional InputRecorder with the game time, in the line format that InputTimeline
 * parses. The screen size fixed in Open ties the parts together: it sizes the texture, bounds the
 * mouse positions and decides which buffers Present accepts.
 */
#include "runner/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/engine/input/Input.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/system/Log.h"

namespace corvanta::runner {
namespace eng = platform::engine;

// Null with `error` set when the file cannot be opened. An existing file at `path` is emptied, so
// a recording never mixes two runs.
std::unique_ptr<InputRecorder> InputRecorder::Open(const std::string& path, std::string& error) {
    auto r = std::unique_ptr<InputRecorder>(new InputRecorder());
    r->out_.open(path, std::ios::trunc);
    if (!r->out_) {
        error = "cannot write the input recording " + path;
        return nullptr;
    }
    // The leading # makes this a comment to the timeline parser, so the recording loads without
    // editing.
    r->out_ << "# input recorded from a corvanta window: time (s), event\n";
    r->out_.flush();
    return r;
}

// At time 1.5 the event "down 0 10.0 20.0" is written as "1.5000 down 0 10.0 20.0". Flushing after
// each line keeps what was recorded so far if the process ends abruptly.
void InputRecorder::Line(double time, const std::string& event) {
    char t[32];
    std::snprintf(t, sizeof t, "%.4f", time);
    out_ << t << ' ' << event << '\n';
    out_.flush();
}

// Keeps the SDL types out of the header and owns the handles. The texture belongs to the renderer
// and the renderer to the window, so they are released in that order. The null checks let an Open
// that failed halfway clean up through the same destructor.
struct DesktopWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

namespace {

// Letters, digits and F1 to F12 are mapped by offset, which relies on both enums numbering them
// consecutively: SDLK_c is SDLK_a + 2 and becomes K::A + 2. Other keys go through the switch.
std::optional<eng::KeyCode> MapKey(SDL_Keycode k) {
    using K = eng::KeyCode;
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<K>(static_cast<int>(K::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<K>(static_cast<int>(K::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<K>(static_cast<int>(K::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_ESCAPE:
            return K::Escape;
        case SDLK_AC_BACK:
            return K::Escape;
        case SDLK_RETURN:
            return K::Return;
        // The keypad's Enter becomes Return, so neither the game nor a recording can tell the two
        // apart.
        case SDLK_KP_ENTER:
            return K::Return;
        case SDLK_SPACE:
            return K::Space;
        case SDLK_BACKSPACE:
            return K::Backspace;
        case SDLK_TAB:
            return K::Tab;
        case SDLK_DELETE:
            return K::Delete;
        case SDLK_INSERT:
            return K::Insert;
        case SDLK_HOME:
            return K::Home;
        case SDLK_END:
            return K::End;
        case SDLK_PAGEUP:
            return K::PageUp;
        case SDLK_PAGEDOWN:
            return K::PageDown;
        case SDLK_UP:
            return K::UpArrow;
        case SDLK_DOWN:
            return K::DownArrow;
        case SDLK_LEFT:
            return K::LeftArrow;
        case SDLK_RIGHT:
            return K::RightArrow;
        case SDLK_LSHIFT:
            return K::LeftShift;
        case SDLK_RSHIFT:
            return K::RightShift;
        case SDLK_LCTRL:
            return K::LeftControl;
        case SDLK_RCTRL:
            return K::RightControl;
        case SDLK_LALT:
            return K::LeftAlt;
        case SDLK_RALT:
            return K::RightAlt;
        case SDLK_MENU:
            return K::Menu;
        default:
            // The remaining keys are looked up by the name SDL gives them; one the engine has no
            // code for comes back empty, and Pump drops it.
            return eng::ParseKeyCode(SDL_GetKeyName(k));
    }
}

// Gives the "x y" part of a timeline line, such as "640.0 360.0".
std::string Coordinates(const eng::Vector2& p) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f %.1f", p.x, p.y);
    return b;
}

}  // namespace

// Each failure sets `error` and returns null; the half-built window is then destroyed through
// Impl, which releases just the handles made so far.
std::unique_ptr<DesktopWindow> DesktopWindow::Open(const std::string& title, int width, int height,
                                                   std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the screen has no pixels to show";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    auto w = std::unique_ptr<DesktopWindow>(new DesktopWindow());
    // Made only after SDL_InitSubSystem has succeeded, because Impl's destructor gives that
    // initialisation back.
    w->impl_ = std::make_unique<Impl>();
    w->screenWidth_ = width;
    w->screenHeight_ = height;
    // Scaled down (never up) to fit the desktop's usable area.
    double scale = 1.0;
    SDL_Rect bounds;
    // A 2560x1440 screen on a usable area of 1920x1040 gets min(1, 0.7125, 0.65) = 0.65 and a
    // 1664x936 window. When the bounds are unknown the scale stays 1.
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0)
        scale = std::min({1.0, bounds.w * 0.95 / width, bounds.h * 0.9 / height});
    // A very long, thin screen could round down to 0 pixels on one side, hence the minimum of 1.
    w->windowWidth_ = std::max(1, static_cast<int>(width * scale));
    w->windowHeight_ = std::max(1, static_cast<int>(height * scale));
    Impl& m = *w->impl_;
    m.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                w->windowWidth_, w->windowHeight_, SDL_WINDOW_RESIZABLE);
    if (!m.window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // SDL picks a driver first; the software renderer is the fallback for desktops where that
    // fails.
    m.renderer = SDL_CreateRenderer(m.window, -1, 0);
    if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
    if (!m.renderer) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return nullptr;
    }
    // The renderer letterboxes the screen into the window and maps mouse positions back.
    SDL_RenderSetLogicalSize(m.renderer, width, height);
    // SDL reads this hint when a texture is created, so it has to be set before the next call.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // RGBA32 means the bytes R, G, B, A in memory on any byte order. Streaming suits a texture
    // that is rewritten on each Present.
    m.texture = SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (!m.texture) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return nullptr;
    }
    return w;
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
DesktopWindow::~DesktopWindow() = default;

// Events handled in one call share the time `now` in the recording. The queue is drained even
// after a close event, and the result is kept in a local, so the caller has to act on the false
// when it gets it.
bool DesktopWindow::Pump(double now, InputRecorder* recorder) {
    auto record = [&](const std::string& line) {
        if (recorder) recorder->Line(now, line);
    };
    // Window pixels (origin top-left) to screen pixels (origin bottom-left).
    auto toScreen = [&](int x, int y) {
        // A pointer over the letterbox bars or dragged outside lands on the nearest screen edge.
        // On a 720 pixel high screen, y = 100 becomes 620, and y = -15 is clamped to 0 and becomes
        // 720.
        const float sx = std::clamp(static_cast<float>(x), 0.0f, static_cast<float>(screenWidth_));
        const float sy = std::clamp(static_cast<float>(y), 0.0f, static_cast<float>(screenHeight_));
        return eng::Vector2(sx, static_cast<float>(screenHeight_) - sy);
    };
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                record("quit");
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    record("quit");
                    open = false;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    record("focus true");
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    record("focus false");
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // mouseDown_ keeps touch 0 paired: one down, its moves, one up.
                if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                    mouseDown_ = true;
                    const eng::Vector2 p = toScreen(e.button.x, e.button.y);
                    eng::Input::TouchDown(0, p);
                    record("down 0 " + Coordinates(p));
                }
                break;
            case SDL_MOUSEMOTION:
                // A touch has no hover, so motion without the button held is ignored.
                if (mouseDown_) {
                    const eng::Vector2 p = toScreen(e.motion.x, e.motion.y);
                    eng::Input::TouchMove(0, p);
                    record("move 0 " + Coordinates(p));
                }
                break;
            case SDL_MOUSEBUTTONUP:
                // A release whose press was not seen here is ignored, so no up arrives without a
                // down.
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                    mouseDown_ = false;
                    const eng::Vector2 p = toScreen(e.button.x, e.button.y);
                    eng::Input::TouchUp(0, p);
                    record("up 0 " + Coordinates(p));
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Auto-repeat is dropped: a held key counts as one press.
                if (e.key.repeat) break;
                auto key = MapKey(e.key.keysym.sym);
                if (!key) break;
                const bool down = e.type == SDL_KEYDOWN;
                if (down)
                    eng::Input::KeyDown(*key);
                else
                    eng::Input::KeyUp(*key);
                // Playback reads this name back with ParseKeyCode, so the two must agree on the
                // spelling.
                record(std::string(down ? "keydown " : "keyup ") + eng::KeyCodeName(*key));
                break;
            }
            default:
                break;
        }
    }
    return open;
}

void DesktopWindow::Present(const eng::RenderTexture& screen) {
    Impl& m = *impl_;
    const eng::Image& img = screen.ColorBuffer();
    // The texture keeps the size given to Open; a buffer of another size would not match its rows,
    // so that frame is left out.
    if (img.width != screenWidth_ || img.height != screenHeight_) return;
    // The last argument is the bytes per row at 4 bytes a pixel: 5120 for a 1280 pixel wide
    // screen.
    SDL_UpdateTexture(m.texture, nullptr, img.pixels.data(), img.width * 4);
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    // Also paints the letterbox bars black, which the copy below does not cover.
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    SDL_RenderPresent(m.renderer);
}

}  // namespace corvanta::runner
