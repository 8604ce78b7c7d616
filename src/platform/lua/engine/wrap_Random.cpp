// Corvanta.Random: the engine's random numbers. Lua has one number type, so Range picks the
// integer form (maximum excluded) for whole-number bounds and the float form (maximum
// included) otherwise; RangeFloat always takes the float form.
#include <cmath>
#include <limits>

#include "platform/engine/system/Random.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Random;

namespace {

bool IsWholeInt(double v) {
    return std::floor(v) == v && v >= std::numeric_limits<int>::min() &&
           v <= std::numeric_limits<int>::max();
}

float RangeFloat(double min, double max) {
    return Random::Range(CheckFinite(static_cast<float>(min), "Random.Range minimum"),
                         CheckFinite(static_cast<float>(max), "Random.Range maximum"));
}

}  // namespace

void RegisterLua_Random(LuaModule& m) {
    m.Class<Random>("Random")
        .Static("InitState", &Random::InitState)
        .Static("Range",
                [](double min, double max) -> double {
                    if (IsWholeInt(min) && IsWholeInt(max))
                        return Random::Range(static_cast<int>(min), static_cast<int>(max));
                    return RangeFloat(min, max);
                })
        .Static("RangeFloat", &RangeFloat)
        .StaticProperty("value", &Random::Value)
        .StaticProperty("insideUnitCircle", &Random::InsideUnitCircle)
        .StaticProperty("insideUnitSphere", &Random::InsideUnitSphere)
        .StaticProperty("onUnitSphere", &Random::OnUnitSphere);
}

}  // namespace corvanta::platform::lua::engine_wrap
