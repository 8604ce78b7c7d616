// Corvanta.Rect: a 2-D rectangle (screen areas, the safe area). A Rect handed to Lua is a copy:
// changing it changes nothing in the engine.
#include "platform/engine/math/Rect.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Rect;
using engine::Vector2;

void RegisterLua_Rect(LuaModule& m) {
    m.Class<Rect>("Rect")
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Constructor<const Vector2&, const Vector2&>()
        .Static("MinMaxRect", &Rect::MinMaxRect)
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height)
        .Property("xMin", &Rect::xMin, &Rect::SetXMin)
        .Property("yMin", &Rect::yMin, &Rect::SetYMin)
        .Property("xMax", &Rect::xMax, &Rect::SetXMax)
        .Property("yMax", &Rect::yMax, &Rect::SetYMax)
        .Property("center", &Rect::center, &Rect::SetCenter)
        .Property("size", &Rect::size, &Rect::SetSize)
        .Property("position", &Rect::position, &Rect::SetPosition)
        .Property("min", &Rect::min)
        .Property("max", &Rect::max)
        .Method("Contains", &Rect::Contains)
        .Method("Overlaps", &Rect::Overlaps)
        .Method("Equals", [](const Rect& a, const Rect& b) { return a == b; })
        .Method("ToString", &Rect::ToString);
}

}  // namespace corvanta::platform::lua::engine_wrap
