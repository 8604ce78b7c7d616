// The runner's desktop window (--window): shows the screen buffer scaled to fit the desktop,
// turns the mouse into touch 0 and the keyboard into key input, and quits when it is closed.
// What it delivers can be written as an input timeline (--record) that --input plays back.
#pragma once

#include <fstream>
#include <memory>
#include <string>

namespace corvanta::platform::engine {
class Engine;
class RenderTexture;
}  // namespace corvanta::platform::engine

namespace corvanta::runner {

// Writes delivered input as input timeline lines, one per event, as it happens.
class InputRecorder {
  public:
    static std::unique_ptr<InputRecorder> Open(const std::string& path, std::string& error);
    void Line(double time, const std::string& event);

  private:
    std::ofstream out_;
};

class DesktopWindow {
  public:
    // A window for a screen of width x height pixels; null and `error` when none can be opened.
    static std::unique_ptr<DesktopWindow> Open(const std::string& title, int width, int height,
                                               std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Delivers the window's pending events to the engine's input at game time `now`; false once
    // the window has been closed.
    bool Pump(double now, InputRecorder* recorder);
    // Shows the screen buffer.
    void Present(const platform::engine::RenderTexture& screen);
    int Width() const { return windowWidth_; }
    int Height() const { return windowHeight_; }

  private:
    DesktopWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int screenWidth_ = 0, screenHeight_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;
    bool mouseDown_ = false;
};

}  // namespace corvanta::runner
