// Keeps touches that land on the user interface away from the map's gestures. The gesture
// manager's filter of beginning touches asks isTouchOnUI for each recogniser it is about to
// feed; a touch on the UI is withheld from that recogniser and, for a tap recogniser, reported
// to the scripts as a UI touch. The UI toolkit answers the hit test through a UiTouchProbe.
#pragma once

#include <memory>

#include "platform/engine/math/Vector2.h"

namespace corvanta::platform::gesture {
class GestureManager;
class GestureRecognizer;
}  // namespace corvanta::platform::gesture

namespace corvanta {

// What the UI stage answers about a point in its own coordinates (origin top-left, pixels).
class UiTouchProbe {
  public:
    virtual ~UiTouchProbe() = default;
    virtual float StageHeight() const = 0;
    // True only when a touchable element other than the stage itself lies under the point, on
    // any display layer.
    virtual bool HitTouchable(const platform::engine::Vector2& stagePoint) const = 0;
};

class GestureUiSupport {
  public:
    // The stage's hit test (by default the UI toolkit's stage); null: nothing is on the UI.
    static void SetProbe(std::shared_ptr<UiTouchProbe> probe);
    static std::shared_ptr<UiTouchProbe> Probe();

    // Whether a screen point (pixels, origin bottom-left) lies on a touchable UI element.
    static bool isTouchOnUI(const platform::engine::Vector2& pos);

    // Puts the UI filter on the manager's filtering of beginning touches (again is harmless).
    static void Install(platform::gesture::GestureManager& manager);
    // The filter itself: true withholds the touch from `recognizer`.
    static bool FilterTouch(platform::gesture::GestureRecognizer& recognizer,
                            const platform::engine::Vector2& pos);
};

}  // namespace corvanta
