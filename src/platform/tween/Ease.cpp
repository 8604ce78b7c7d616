/*
 * Maps a progress value from 0 to 1 onto an easing curve and gives each curve's name. Evaluate
 * settles the ends itself, so the helpers see only values within that range. Most curves are
 * written once in their "in" form; the "out" form is that curve mirrored, and InOut joins the two
 * halves. Bounce is the exception, being defined by its "out" form.
 */
#include "platform/tween/Ease.h"

#include <cmath>

namespace corvanta::platform::tween {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// How far Back curves pull past their ends (about 10 %).
constexpr float kBackOvershoot = 1.70158f;

// Four arcs of one parabola, each lowered in time and raised in value. Since n equals d squared,
// each arc meets its neighbour at 1: the first ends at 1/2.75, and the second starts there with
// 0.25 + 0.75. The lows between them are 0.75, 0.9375 and 0.984375.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// The in-out form of a curve given by its in form: the in curve on the first half, its mirror
// on the second.
template <class In>
float InOut(float t, In in) {
    return t < 0.5f ? in(2.0f * t) * 0.5f : 1.0f - in(2.0f - 2.0f * t) * 0.5f;
}

float Power(float t, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i) r *= t;
    return r;
}

float InPower(float t, int n) {
    return Power(t, n);
}

// For n = 2 and t = 0.25 this is 1 - 0.5625 = 0.4375.
float OutPower(float t, int n) {
    return 1.0f - Power(1.0f - t, n);
}

// The power would give about 0.001 at t = 0, so the start is set to exactly 0. At t = 1 the
// exponent is 0 and the result 1.
float InExpo(float t) {
    return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
}

// t must not exceed 1, or the root's argument turns negative. For t = 0.6 the result is 1 - 0.8 =
// 0.2.
float InCirc(float t) {
    return 1.0f - std::sqrt(1.0f - t * t);
}

// Dips below zero before rising: t = 0.5 gives about -0.088. Users of the result must accept
// values outside 0 to 1.
float InBack(float t) {
    return (kBackOvershoot + 1.0f) * t * t * t - kBackOvershoot * t * t;
}

// A sine with a period of 0.3 in t, under an envelope that doubles every 0.1. At t = 1 the angle
// is -pi/2, so the formula reaches 1 there as well.
float InElastic(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float c = 2.0f * kPi / 3.0f;
    return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * c);
}

float InBounce(float t) {
    return 1.0f - OutBounce(1.0f - t);
}

}  // namespace

float Evaluate(Ease ease, float t) {
    // Written as a negated comparison because any comparison with NaN is false.
    if (!(t > 0.0f)) return 0.0f;  // also NaN
    if (t >= 1.0f) return 1.0f;
    switch (ease == Ease::Unset ? kDefaultEase : ease) {
        case Ease::InSine:
            return 1.0f - std::cos(t * kPi * 0.5f);
        case Ease::OutSine:
            return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine:
            // Already a complete in-out curve, so it needs no InOut: t = 0.5 gives 0.5.
            return -(std::cos(kPi * t) - 1.0f) * 0.5f;
        case Ease::InQuad:
            return InPower(t, 2);
        case Ease::OutQuad:
            return OutPower(t, 2);
        case Ease::InOutQuad:
            return InOut(t, [](float x) { return InPower(x, 2); });
        case Ease::InCubic:
            return InPower(t, 3);
        case Ease::OutCubic:
            return OutPower(t, 3);
        case Ease::InOutCubic:
            return InOut(t, [](float x) { return InPower(x, 3); });
        case Ease::InQuart:
            return InPower(t, 4);
        case Ease::OutQuart:
            return OutPower(t, 4);
        case Ease::InOutQuart:
            return InOut(t, [](float x) { return InPower(x, 4); });
        case Ease::InQuint:
            return InPower(t, 5);
        case Ease::OutQuint:
            return OutPower(t, 5);
        case Ease::InOutQuint:
            return InOut(t, [](float x) { return InPower(x, 5); });
        case Ease::InExpo:
            return InExpo(t);
        case Ease::OutExpo:
            // Mirrors the curve in both time and value; the other out forms built from an in
            // helper do the same.
            return 1.0f - InExpo(1.0f - t);
        case Ease::InOutExpo:
            return InOut(t, InExpo);
        case Ease::InCirc:
            return InCirc(t);
        case Ease::OutCirc:
            return 1.0f - InCirc(1.0f - t);
        case Ease::InOutCirc:
            return InOut(t, InCirc);
        case Ease::InElastic:
            return InElastic(t);
        case Ease::OutElastic:
            return 1.0f - InElastic(1.0f - t);
        case Ease::InOutElastic:
            return InOut(t, InElastic);
        case Ease::InBack:
            return InBack(t);
        case Ease::OutBack:
            return 1.0f - InBack(1.0f - t);
        case Ease::InOutBack:
            return InOut(t, InBack);
        case Ease::InBounce:
            return InBounce(t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return InOut(t, InBounce);
        // A value without a case of its own is treated as linear.
        default:
            return t;
    }
}

const char* EaseName(Ease ease) {
    // Indexed by the enum's numeric value, so the order must match the enum. Too many names would
    // not compile, but too few would leave null pointers at the end.
    static const char* const kNames[kEaseCount] = {
        "Unset",      "Linear",       "InSine",  "OutSine",  "InOutSine",  "InQuad",
        "OutQuad",    "InOutQuad",    "InCubic", "OutCubic", "InOutCubic", "InQuart",
        "OutQuart",   "InOutQuart",   "InQuint", "OutQuint", "InOutQuint", "InExpo",
        "OutExpo",    "InOutExpo",    "InCirc",  "OutCirc",  "InOutCirc",  "InElastic",
        "OutElastic", "InOutElastic", "InBack",  "OutBack",  "InOutBack",  "InBounce",
        "OutBounce",  "InOutBounce"};
    const int i = static_cast<int>(ease);
    // Values outside the table are named "Linear", in line with how Evaluate treats them.
    return i >= 0 && i < kEaseCount ? kNames[i] : "Linear";
}

}  // namespace corvanta::platform::tween
