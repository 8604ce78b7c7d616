/*
 * Tests each beginning touch against a replaceable probe and tells the gesture manager whether to
 * withhold it. A screen point is flipped into stage coordinates for the probe, and a hit is passed
 * to the script dispatcher before the answer goes back.
 */
#include "touch/GestureUiSupport.h"

#include <cmath>
#include <exception>
#include <string>

#include "platform/engine/math/Vector3.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/gesture/GestureManager.h"
#include "platform/ui/UiStage.h"
#include "scripting/Util.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta {
namespace eng = platform::engine;

namespace {

// The UI toolkit's stage of the current engine, when it has one.
class StageProbe final : public UiTouchProbe {
  public:
    float StageHeight() const override { return static_cast<float>(eng::Screen::Height()); }
    bool HitTouchable(const eng::Vector2& stagePoint) const override {
        platform::ui::UiStage* stage = platform::ui::UiStage::TryInstance();
        if (!stage) return false;
        // The stage is asked with the origin at the bottom, so the flip made by isTouchOnUI is
        // undone: with height 1000, screen y 100 arrives as 900 and becomes 100 again.
        return stage->IsTouchOnUI(eng::Vector2{stagePoint.x, StageHeight() - stagePoint.y});
    }
};

// Returns a reference, so SetProbe can replace the probe in place; the default is created on first
// use.
std::shared_ptr<UiTouchProbe>& CurrentProbe() {
    static std::shared_ptr<UiTouchProbe> probe = std::make_shared<StageProbe>();
    return probe;
}

}  // namespace

void GestureUiSupport::SetProbe(std::shared_ptr<UiTouchProbe> probe) {
    CurrentProbe() = std::move(probe);
}

std::shared_ptr<UiTouchProbe> GestureUiSupport::Probe() {
    return CurrentProbe();
}

bool GestureUiSupport::isTouchOnUI(const eng::Vector2& pos) {
    // The copy keeps the probe alive through the test even if SetProbe replaces it meanwhile.
    const std::shared_ptr<UiTouchProbe> probe = CurrentProbe();
    if (!probe || !std::isfinite(pos.x) || !std::isfinite(pos.y)) return false;
    return probe->HitTouchable(eng::Vector2{pos.x, probe->StageHeight() - pos.y});
}

void GestureUiSupport::Install(platform::gesture::GestureManager& manager) {
    manager.SetTouchFilter(&GestureUiSupport::FilterTouch);
}

bool GestureUiSupport::FilterTouch(platform::gesture::GestureRecognizer& recognizer,
                                   const eng::Vector2& pos) {
    bool onUi = false;
    try {
        // Stored before the dispatch, so an exception thrown there still returns true.
        onUi = isTouchOnUI(pos);
        if (!onUi) return false;
        if (auto* dispatcher = dynamic_cast<LuaTouchDispatcher*>(Util::GetTouchDispacher()))
            dispatcher->dispaterTouchUI(eng::Vector3{pos.x, pos.y, 0}, recognizer);
    } catch (const std::exception& e) {
        // A failing script must not let a UI touch through to the map.
        eng::Log::Error(std::string("OnTouchUI failed: ") + e.what());
    }
    return onUi;
}

}  // namespace corvanta
