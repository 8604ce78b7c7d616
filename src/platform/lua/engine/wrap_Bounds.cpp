// Corvanta.Bounds: an axis-aligned box by centre and extents. Like Rect, a copy in Lua.
#include <tuple>

#include "platform/engine/math/Bounds.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Bounds;
using engine::Vector3;

// Publishes the box as a value type with its fields, derived properties and geometric queries.
// Only center and extents are bound as fields; size, min and max go through engine methods. Since
// min and max have no setters, scripts move the corners together with SetMinMax.
void RegisterLua_Bounds(LuaModule& m) {
    m.Class<Bounds>("Bounds")
        .Constructor<>()
        .Constructor<const Vector3&, const Vector3&>()
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents)
        .Property("size", &Bounds::size, &Bounds::SetSize)
        .Property("min", &Bounds::min)
        .Property("max", &Bounds::max)
        .Method("SetMinMax", &Bounds::SetMinMax)
        .Method("Contains", &Bounds::Contains)
        .Method("Intersects", &Bounds::Intersects)
        .Method("ClosestPoint", &Bounds::ClosestPoint)
        .Method("SqrDistance", &Bounds::SqrDistance)
        .Method("Encapsulate", [](Bounds& b, const Vector3& p) { b.Encapsulate(p); })
        .Method("Encapsulate", [](Bounds& b, const Bounds& o) { b.Encapsulate(o); })
        .Method("Expand", [](Bounds& b, float amount) { b.Expand(amount); })
        .Method("Expand", [](Bounds& b, const Vector3& amount) { b.Expand(amount); })
        // hit, distance along the ray (0 when missed).
        .Method("IntersectRay",
                [](const Bounds& b, const Vector3& origin, const Vector3& direction) {
                    // IntersectRay reports the distance through its third argument, which Lua has
                    // no equivalent for, so a local receives it and it is returned as a second
                    // result.
                    float distance = 0;
                    const bool hit = b.IntersectRay(origin, direction, distance);
                    // The zero for a miss is set here, so it does not depend on what IntersectRay
                    // left in the local.
                    return std::make_tuple(hit, hit ? distance : 0.0f);
                })
        .Method("ToString", &Bounds::ToString);
}

}  // namespace corvanta::platform::lua::engine_wrap
