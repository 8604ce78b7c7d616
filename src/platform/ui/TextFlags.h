// Process-wide switches of the UI toolkit's text fields.
#pragma once

namespace corvanta::platform::ui {

// Turkish and Russian text handling (casing rules, glyph fallbacks) of every text field.
// They are only ever switched on.
class TextFlags {
  public:
    static bool Turkish();
    static bool Russian();
    static void EnableTurkish();
    static void EnableRussian();
};

}  // namespace corvanta::platform::ui
