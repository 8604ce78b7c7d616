// Easing curves of the tween library: how a tween's progress (0..1 of its duration) maps to the
// share of the change applied. The numbering is stable because scenes and scripts store it.
#pragma once

namespace corvanta::platform::tween {

enum class Ease {
    Unset = 0,  // the library's default curve (OutQuad)
    Linear = 1,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

constexpr Ease kDefaultEase = Ease::OutQuad;
constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The eased value of progress `t` (clamped to 0..1). Every curve answers 0 at 0 and 1 at 1;
// Back and Elastic overshoot in between. An unknown value behaves as Linear.
float Evaluate(Ease ease, float t);

// The curve's name as the scripts' Ease table spells it ("OutQuad"); "Unset" for 0.
const char* EaseName(Ease ease);

}  // namespace corvanta::platform::tween
