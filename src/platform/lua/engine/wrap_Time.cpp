// Corvanta.Time: frame timing as the scripts read it, and the two settings they may change.
#include "platform/engine/system/Time.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Time;

// Exposes the engine's clock to Lua, with each property reading straight from Time and nothing
// cached here. Only fixedDeltaTime and timeScale have setters, and both pass the script's number
// through CheckFinite first.
void RegisterLua_Time(LuaModule& m) {
    m.Class<Time>("Time")
        .StaticProperty("deltaTime", &Time::DeltaTime)
        .StaticProperty("unscaledDeltaTime", &Time::UnscaledDeltaTime)
        .StaticProperty("fixedDeltaTime", &Time::FixedDeltaTime,
                        [](float seconds) {
                            // CheckFinite returns the number it was given, so the check can wrap
                            // the argument and runs before the setter sees the value.
                            Time::SetFixedDeltaTime(CheckFinite(seconds, "Time.fixedDeltaTime"));
                        })
        .StaticProperty(
            "timeScale", &Time::TimeScale,
            [](float scale) { Time::SetTimeScale(CheckFinite(scale, "Time.timeScale")); })
        .StaticProperty("time", &Time::TimeSinceStart)
        .StaticProperty("unscaledTime", &Time::UnscaledTime)
        .StaticProperty("realtimeSinceStartup", &Time::RealtimeSinceStartup)
        .StaticProperty("frameCount", &Time::FrameCount)
        .StaticProperty("inFixedStep", &Time::InFixedStep);
}

}  // namespace corvanta::platform::lua::engine_wrap
