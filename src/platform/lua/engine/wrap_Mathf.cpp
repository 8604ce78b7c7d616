// Corvanta.Mathf: the engine's scalar helpers, so scripts compute exactly what the engine does
// (the support scripts' global Mathf covers only the common few). Arguments and results are
// single-precision, as in the engine.
#include <tuple>

#include "platform/engine/math/Mathf.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Mathf;

// Publishes the scalar helpers as constants and static functions on one class, without a
// constructor or any state. Most names bind directly to the engine function, so a script's call
// runs the same code as the engine's. Abs, Min, Max and Clamp go through small lambdas that fix
// their parameters as float. SmoothDamp also needs a lambda, because it has two results to give
// back.
void RegisterLua_Mathf(LuaModule& m) {
    // Since the parameters are single-precision, a Lua number is narrowed on the way in. An
    // integer above 16777216 may therefore lose its last digits: 16777217 becomes 16777216.
    m.Class<Mathf>("Mathf")
        .Constant("PI", Mathf::PI)
        .Constant("Deg2Rad", Mathf::Deg2Rad)
        .Constant("Rad2Deg", Mathf::Rad2Deg)
        .Constant("Epsilon", Mathf::Epsilon)
        .Constant("Infinity", Mathf::Infinity)
        .Constant("NegativeInfinity", Mathf::NegativeInfinity)
        .Static("Abs", [](float v) { return Mathf::Abs(v); })
        .Static("Min", [](float a, float b) { return Mathf::Min(a, b); })
        .Static("Max", [](float a, float b) { return Mathf::Max(a, b); })
        .Static("Sign", &Mathf::Sign)
        .Static("Sqrt", &Mathf::Sqrt)
        .Static("Pow", &Mathf::Pow)
        .Static("Exp", &Mathf::Exp)
        .Static("Log", &Mathf::Log)
        .Static("Log10", &Mathf::Log10)
        .Static("Sin", &Mathf::Sin)
        .Static("Cos", &Mathf::Cos)
        .Static("Tan", &Mathf::Tan)
        .Static("Asin", &Mathf::Asin)
        .Static("Acos", &Mathf::Acos)
        .Static("Atan", &Mathf::Atan)
        .Static("Atan2", &Mathf::Atan2)
        .Static("Floor", &Mathf::Floor)
        .Static("Ceil", &Mathf::Ceil)
        .Static("Round", &Mathf::Round)
        .Static("FloorToInt", &Mathf::FloorToInt)
        .Static("CeilToInt", &Mathf::CeilToInt)
        .Static("RoundToInt", &Mathf::RoundToInt)
        .Static("Clamp", [](float v, float lo, float hi) { return Mathf::Clamp(v, lo, hi); })
        .Static("Clamp01", &Mathf::Clamp01)
        .Static("Lerp", &Mathf::Lerp)
        .Static("LerpUnclamped", &Mathf::LerpUnclamped)
        .Static("InverseLerp", &Mathf::InverseLerp)
        .Static("LerpAngle", &Mathf::LerpAngle)
        .Static("MoveTowards", &Mathf::MoveTowards)
        .Static("MoveTowardsAngle", &Mathf::MoveTowardsAngle)
        .Static("DeltaAngle", &Mathf::DeltaAngle)
        .Static("Repeat", &Mathf::Repeat)
        .Static("PingPong", &Mathf::PingPong)
        .Static("SmoothStep", &Mathf::SmoothStep)
        // The velocity is state carried between calls: it goes in and comes back as a second
        // result.
        .Static("SmoothDamp",
                [](float current, float target, float velocity, float smoothTime, float maxSpeed,
                   float deltaTime) {
                    // SmoothDamp updates its velocity argument, which here is the lambda's own
                    // copy, so the script's variable does not change by itself. All six arguments
                    // are parameters of the lambda without defaults, including maxSpeed and
                    // deltaTime.
                    const float v = Mathf::SmoothDamp(current, target, velocity, smoothTime,
                                                      maxSpeed, deltaTime);
                    // The new value comes first and the updated velocity second. A script stores
                    // both, as in "pos, vel = Mathf.SmoothDamp(pos, target, vel, ...)", and passes
                    // the velocity in again next time; starting from 0 on each call would discard
                    // the motion built up so far.
                    return std::make_tuple(v, velocity);
                })
        .Static("Approximately", &Mathf::Approximately)
        .Static("IsPowerOfTwo", &Mathf::IsPowerOfTwo)
        .Static("NextPowerOfTwo", &Mathf::NextPowerOfTwo);
}

}  // namespace corvanta::platform::lua::engine_wrap
