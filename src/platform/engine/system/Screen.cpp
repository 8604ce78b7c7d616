/*
 * Holds one process-wide record of screen settings behind a mutex, with setters that store values
 * and getters that return copies. Nothing is pushed to a display or to listeners, so a change
 * shows only when someone reads it again. The safe area is the one derived value, computed from
 * the current size unless it was set explicitly.
 */
#include "platform/engine/system/Screen.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace corvanta::platform::engine {

namespace {

struct State {
    int width = Screen::kDefaultWidth;
    int height = Screen::kDefaultHeight;
    float dpi = Screen::kDefaultDpi;
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
    int sleepTimeout = Screen::SystemSetting;
    // Empty means the safe area follows width and height, including later size changes.
    std::optional<Rect> safeArea;
};

std::mutex g_mutex;
State g_state;

}  // namespace

int Screen::Width() {
    std::lock_guard lock(g_mutex);
    return g_state.width;
}

int Screen::Height() {
    std::lock_guard lock(g_mutex);
    return g_state.height;
}

void Screen::SetSize(int width, int height) {
    std::lock_guard lock(g_mutex);
    // SetSize(0, -5) stores 1 by 1.
    g_state.width = std::max(width, 1);
    g_state.height = std::max(height, 1);
}

float Screen::Dpi() {
    std::lock_guard lock(g_mutex);
    return g_state.dpi;
}

void Screen::SetDpi(float dpi) {
    std::lock_guard lock(g_mutex);
    g_state.dpi = dpi;
}

ScreenOrientation Screen::Orientation() {
    std::lock_guard lock(g_mutex);
    return g_state.orientation;
}

void Screen::SetOrientation(ScreenOrientation orientation) {
    std::lock_guard lock(g_mutex);
    g_state.orientation = orientation;
}

int Screen::SleepTimeout() {
    std::lock_guard lock(g_mutex);
    return g_state.sleepTimeout;
}

void Screen::SetSleepTimeout(int timeout) {
    std::lock_guard lock(g_mutex);
    g_state.sleepTimeout = timeout;
}

Rect Screen::SafeArea() {
    // One lock covers both dimensions, so the rectangle never mixes two sizes.
    std::lock_guard lock(g_mutex);
    if (g_state.safeArea) return *g_state.safeArea;
    return {0.0f, 0.0f, static_cast<float>(g_state.width), static_cast<float>(g_state.height)};
}

void Screen::SetSafeArea(const Rect& area) {
    std::lock_guard lock(g_mutex);
    g_state.safeArea = area;
}

void Screen::ClearSafeArea() {
    std::lock_guard lock(g_mutex);
    g_state.safeArea.reset();
}

void Screen::Reset() {
    std::lock_guard lock(g_mutex);
    // Assigning a fresh State also empties the safe area, and new fields are reset without
    // touching this line.
    g_state = State{};
}

}  // namespace corvanta::platform::engine
