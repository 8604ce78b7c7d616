// The screen the game draws to: size in pixels, density, orientation, sleep behaviour and the
// safe area. Headless, these are settings the runner takes from the game folder (and tests set
// directly); nothing here is measured.
#pragma once

#include "platform/engine/math/Rect.h"

namespace corvanta::platform::engine {

enum class ScreenOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};

// Every accessor is safe from any thread.
class Screen {
  public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;
    static constexpr float kDefaultDpi = 160.0f;
    // Values of SleepTimeout(): never dim the screen, or leave it to the system.
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    static int Width();
    static int Height();
    // Sizes below one pixel are raised to one, so aspect ratios and divisions stay defined.
    static void SetSize(int width, int height);

    static float Dpi();
    static void SetDpi(float dpi);

    static ScreenOrientation Orientation();
    static void SetOrientation(ScreenOrientation orientation);

    static int SleepTimeout();
    static void SetSleepTimeout(int timeout);

    // The part of the screen not covered by notches or rounded corners, in pixels with the
    // origin bottom-left. Follows the full screen until set; Reset() or ClearSafeArea() returns
    // to that.
    static Rect SafeArea();
    static void SetSafeArea(const Rect& area);
    static void ClearSafeArea();

    static void Reset();
};

}  // namespace corvanta::platform::engine
