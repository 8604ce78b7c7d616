/*
 * Reads and adjusts the frame clock owned by the current engine, keeping no time of its own.
 * Getters fall back to a default clock when no engine exists, while setters go to
 * Engine::Current() and change its clock directly.
 */
#include "platform/engine/system/Time.h"

#include <cmath>

#include "platform/engine/Engine.h"

namespace corvanta::platform::engine {
namespace {
const Engine::Clock& ClockOrDefault() {
    // Static because callers get a reference, which must stay valid after the return.
    static const Engine::Clock none;
    Engine* e = Engine::TryCurrent();
    return e ? e->GetClock() : none;
}
}  // namespace

float Time::DeltaTime() {
    return ClockOrDefault().deltaTime;
}
float Time::UnscaledDeltaTime() {
    return ClockOrDefault().unscaledDeltaTime;
}
float Time::FixedDeltaTime() {
    return ClockOrDefault().fixedDeltaTime;
}
void Time::SetFixedDeltaTime(float seconds) {
    // Zero, negative, infinite and NaN steps are ignored and the old step stays.
    if (seconds > 0 && std::isfinite(seconds))
        Engine::Current().GetClock().fixedDeltaTime = seconds;
}
float Time::TimeScale() {
    return ClockOrDefault().timeScale;
}
void Time::SetTimeScale(float scale) {
    if (!std::isfinite(scale)) return;  // a NaN would poison every clock of the scene
    // A negative scale is stored as 0, so it stops scaled time rather than reversing it.
    Engine::Current().GetClock().timeScale = scale < 0 ? 0 : scale;
}
double Time::TimeSinceStart() {
    return ClockOrDefault().time;
}
double Time::UnscaledTime() {
    return ClockOrDefault().unscaledTime;
}
double Time::RealtimeSinceStartup() {
    return ClockOrDefault().realtime;
}
long Time::FrameCount() {
    return ClockOrDefault().frameCount;
}
float Time::MaximumDeltaTime() {
    return ClockOrDefault().maximumDeltaTime;
}
void Time::SetMaximumDeltaTime(float seconds) {
    // An unusable limit is dropped in the same way as in SetFixedDeltaTime.
    if (seconds > 0 && std::isfinite(seconds))
        Engine::Current().GetClock().maximumDeltaTime = seconds;
}
bool Time::InFixedStep() {
    return ClockOrDefault().inFixedStep;
}

}  // namespace corvanta::platform::engine
