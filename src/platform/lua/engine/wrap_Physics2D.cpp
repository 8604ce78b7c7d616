// 2-D physics for the scripts: Corvanta.Rigidbody2D (with Corvanta.RigidbodyType2D), the
// colliders (Collider2D, BoxCollider2D, CircleCollider2D, PolygonCollider2D, EdgeCollider2D)
// and the queries of Corvanta.Physics2D. A ray-cast hit is a plain table {collider, point,
// normal, distance, fraction}, or nil when nothing was hit.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/PhysicsWorld2D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua {
namespace {

// Publishes 2-D bodies, colliders and world queries to Lua. Script arguments pass through the
// small check helpers, then go to the component or to Physics2D::World(), and results are wrapped
// on the way back: colliders as ComponentRef, ray hits as HitValue. HitValue exists so that
// LuaStack can be specialised for it, which is what turns a hit into a table or nil. Raycast and
// RaycastAll both rely on that one conversion.
struct HitValue {
    engine::RaycastHit2D hit;
};

}  // namespace

// The specialisation sits outside the unnamed namespace because it has to be declared in a
// namespace that encloses the LuaStack template. It also has to come before the registration code
// below, whose use of HitValue would otherwise instantiate the general template.
template <>
struct LuaStack<HitValue> {
    // Leaves exactly one value on the Lua stack in either case, nil or the table.
    static void Push(lua_State* L, const HitValue& v) {
        if (!v.hit) {
            lua_pushnil(L);
            return;
        }
        // Reserves no array slots and five named ones, one for each field set below, so the table
        // need not grow while it is filled. A new field should raise the 5.
        lua_createtable(L, 0, 5);
        // Each push puts the value on top and the table just under it, hence the index -2.
        // lua_setfield pops the value again, so the table is back on top before the next field.
        lua::Push(L, ComponentRef{v.hit.collider.Get()});
        lua_setfield(L, -2, "collider");
        lua::Push(L, v.hit.point);
        lua_setfield(L, -2, "point");
        lua::Push(L, v.hit.normal);
        lua_setfield(L, -2, "normal");
        lua_pushnumber(L, v.hit.distance);
        lua_setfield(L, -2, "distance");
        lua_pushnumber(L, v.hit.fraction);
        lua_setfield(L, -2, "fraction");
    }
};

namespace engine_wrap {

using engine::BoxCollider2D;
using engine::CircleCollider2D;
using engine::Collider2D;
using engine::EdgeCollider2D;
using engine::Physics2D;
using engine::PolygonCollider2D;
using engine::Rigidbody2D;
using engine::RigidbodyType2D;
using engine::Vector2;

namespace {

// Hands the vector back so that the check can be written inside the engine call. Both coordinates
// share one label, so an error does not tell x from y.
Vector2 CheckPoint(const Vector2& v, const char* what) {
    CheckFinite(v.x, what);
    CheckFinite(v.y, what);
    return v;
}

// Checks the whole list before returning a copy of it, so a caller never receives a partly checked
// list. An empty list passes.
std::vector<Vector2> CheckPoints(const std::vector<Vector2>& points, const char* what) {
    for (const Vector2& p : points) CheckPoint(p, what);
    return points;
}

// Wraps the colliders one for one in the order the query gave them; an empty result stays empty.
std::vector<ComponentRef> Refs(const std::vector<Collider2D*>& colliders) {
    std::vector<ComponentRef> out;
    out.reserve(colliders.size());
    for (Collider2D* c : colliders) out.push_back({c});
    return out;
}

// Distance: a missing or infinite distance casts without end; NaN and negatives are refused.
float CastDistance(std::optional<float> distance) {
    // Examples: no distance gives infinity, 0 stays 0, 12.5 stays 12.5, and -1 raises the error.
    // An infinite value from the script passes both tests below and is returned unchanged.
    if (!distance) return std::numeric_limits<float>::infinity();
    // NaN needs its own test because every ordered comparison with NaN is false, so the test for
    // negatives would let it through.
    if (std::isnan(*distance) || *distance < 0)
        throw std::runtime_error("a ray distance must be a non-negative number");
    return *distance;
}

int Layer(int layer) {
    // Layer -1 gives "layer -1 out of range 0..31". The range in the message is written by hand
    // and has to be changed together with kLayerCount.
    if (layer < 0 || layer >= engine::PhysicsWorld2D::kLayerCount)
        throw std::runtime_error("layer " + std::to_string(layer) + " out of range 0..31");
    return layer;
}

}  // namespace

void RegisterLua_Physics2D(LuaModule& m) {
    // The numbers come from the C++ enum itself, so scripts and the casts in bodyType cannot
    // disagree about them. The bound of 3 in the setter still has to follow the number of entries.
    m.Enum("RigidbodyType2D", {{"Dynamic", static_cast<int>(RigidbodyType2D::Dynamic)},
                               {"Kinematic", static_cast<int>(RigidbodyType2D::Kinematic)},
                               {"Static", static_cast<int>(RigidbodyType2D::Static)}});

    // position and rotation have no setter: scripts move a body through MovePosition and
    // MoveRotation, or through velocity and forces.
    m.Class<Rigidbody2D, engine::Component>("Rigidbody2D")
        .Property(
            "bodyType", [](const Rigidbody2D& b) { return static_cast<int>(b.BodyType()); },
            [](Rigidbody2D& b, int type) {
                b.SetBodyType(static_cast<RigidbodyType2D>(
                    CheckEnumValue(type, 3, "Corvanta.RigidbodyType2D")));
            })
        .Property("isKinematic", &Rigidbody2D::IsKinematic, &Rigidbody2D::SetIsKinematic)
        .Property("simulated", &Rigidbody2D::Simulated, &Rigidbody2D::SetSimulated)
        .Property("mass", &Rigidbody2D::Mass,
                  [](Rigidbody2D& b, float v) { b.SetMass(CheckFinite(v, "mass")); })
        .Property(
            "gravityScale", &Rigidbody2D::GravityScale,
            [](Rigidbody2D& b, float v) { b.SetGravityScale(CheckFinite(v, "gravityScale")); })
        .Property("drag", &Rigidbody2D::Drag,
                  [](Rigidbody2D& b, float v) { b.SetDrag(CheckFinite(v, "drag")); })
        .Property("angularDrag", &Rigidbody2D::AngularDrag,
                  [](Rigidbody2D& b, float v) { b.SetAngularDrag(CheckFinite(v, "angularDrag")); })
        .Property("freezeRotation", &Rigidbody2D::FreezeRotation, &Rigidbody2D::SetFreezeRotation)
        .Property("velocity", &Rigidbody2D::Velocity,
                  [](Rigidbody2D& b, Vector2 v) { b.SetVelocity(CheckPoint(v, "velocity")); })
        .Property("angularVelocity", &Rigidbody2D::AngularVelocity,
                  [](Rigidbody2D& b, float v) {
                      b.SetAngularVelocity(CheckFinite(v, "angularVelocity"));
                  })
        .Property("position", &Rigidbody2D::Position)
        .Property("rotation", &Rigidbody2D::Rotation)
        .Method("MovePosition",
                [](Rigidbody2D& b, Vector2 p) { b.MovePosition(CheckPoint(p, "position")); })
        .Method("MoveRotation",
                [](Rigidbody2D& b, float d) { b.MoveRotation(CheckFinite(d, "rotation")); })
        .Method("AddForce", [](Rigidbody2D& b, Vector2 f) { b.AddForce(CheckPoint(f, "force")); })
        .Method("AddTorque",
                [](Rigidbody2D& b, float t) { b.AddTorque(CheckFinite(t, "torque")); });

    // Members registered here are shared by the four shapes below, which name Collider2D as their
    // base and add only their own geometry.
    m.Class<Collider2D, engine::Behaviour>("Collider2D")
        .Property("isTrigger", &Collider2D::IsTrigger, &Collider2D::SetIsTrigger)
        .Property("offset", &Collider2D::Offset,
                  [](Collider2D& c, Vector2 v) { c.SetOffset(CheckPoint(v, "offset")); })
        .Property("density", &Collider2D::Density,
                  [](Collider2D& c, float v) { c.SetDensity(CheckFinite(v, "density")); })
        .Property("friction", &Collider2D::Friction,
                  [](Collider2D& c, float v) { c.SetFriction(CheckFinite(v, "friction")); })
        .Property("bounciness", &Collider2D::Bounciness,
                  [](Collider2D& c, float v) { c.SetBounciness(CheckFinite(v, "bounciness")); })
        .Property("attachedRigidbody",
                  [](const Collider2D& c) { return ComponentRef{c.AttachedRigidbody()}; })
        .Property("bounds", [](Collider2D& c) { return c.GetBounds(); })
        .Method("OverlapPoint",
                [](Collider2D& c, Vector2 p) { return c.OverlapPoint(CheckPoint(p, "point")); })
        .Method("ClosestPoint",
                [](Collider2D& c, Vector2 p) { return c.ClosestPoint(CheckPoint(p, "point")); });
    m.Class<BoxCollider2D, Collider2D>("BoxCollider2D")
        .Property("size", &BoxCollider2D::Size,
                  [](BoxCollider2D& c, Vector2 v) { c.SetSize(CheckPoint(v, "size")); });
    m.Class<CircleCollider2D, Collider2D>("CircleCollider2D")
        .Property("radius", &CircleCollider2D::Radius,
                  [](CircleCollider2D& c, float v) { c.SetRadius(CheckFinite(v, "radius")); });
    m.Class<PolygonCollider2D, Collider2D>("PolygonCollider2D")
        .Property(
            "points", [](const PolygonCollider2D& c) { return c.Points(); },
            [](PolygonCollider2D& c, std::vector<Vector2> p) {
                // The list is replaced as a whole, and all points are checked before SetPoints
                // runs, so a bad coordinate leaves the collider's old points in place.
                c.SetPoints(CheckPoints(p, "points"));
            });
    m.Class<EdgeCollider2D, Collider2D>("EdgeCollider2D")
        .Property(
            "points", [](const EdgeCollider2D& c) { return c.Points(); },
            [](EdgeCollider2D& c, std::vector<Vector2> p) {
                c.SetPoints(CheckPoints(p, "points"));
            });

    // Each function asks for World() when it is called and keeps no reference from registration
    // time.
    m.Class<Physics2D>("Physics2D")
        .StaticProperty(
            "gravity", [] { return Physics2D::World().Gravity(); },
            [](Vector2 g) { Physics2D::World().SetGravity(CheckPoint(g, "gravity")); })
        .StaticProperty(
            "queriesHitTriggers", [] { return Physics2D::World().QueriesHitTriggers(); },
            [](bool on) { Physics2D::World().SetQueriesHitTriggers(on); })
        .Static("IgnoreLayerCollision",
                [](int a, int b, std::optional<bool> ignore) {
                    // Leaving out the last argument means true: IgnoreLayerCollision(3, 5) makes
                    // the pair ignore each other, and passing false as the third argument undoes
                    // it. Both layers are range-checked before the world is touched.
                    Physics2D::World().IgnoreLayerCollision(Layer(a), Layer(b),
                                                            ignore.value_or(true));
                })
        .Static("GetIgnoreLayerCollision",
                [](int a, int b) {
                    return Physics2D::World().GetIgnoreLayerCollision(Layer(a), Layer(b));
                })
        .Static("OverlapPoint",
                [](Vector2 p, std::optional<int> mask) {
                    // A missing mask becomes -1, which has every bit set and so leaves no layer
                    // out. The other queries below use the same default.
                    return ComponentRef{
                        Physics2D::World().OverlapPoint(CheckPoint(p, "point"), mask.value_or(-1))};
                })
        .Static("OverlapPointAll",
                [](Vector2 p, std::optional<int> mask) {
                    return Refs(Physics2D::World().OverlapPointAll(CheckPoint(p, "point"),
                                                                   mask.value_or(-1)));
                })
        .Static("OverlapArea",
                [](Vector2 a, Vector2 b, std::optional<int> mask) {
                    // The corners are passed on in the order the script gave them; no sorting into
                    // minimum and maximum happens here.
                    return ComponentRef{Physics2D::World().OverlapArea(
                        CheckPoint(a, "corner"), CheckPoint(b, "corner"), mask.value_or(-1))};
                })
        .Static("OverlapAreaAll",
                [](Vector2 a, Vector2 b, std::optional<int> mask) {
                    return Refs(Physics2D::World().OverlapAreaAll(
                        CheckPoint(a, "corner"), CheckPoint(b, "corner"), mask.value_or(-1)));
                })
        .Static("OverlapCircle",
                [](Vector2 c, float r, std::optional<int> mask) {
                    return ComponentRef{Physics2D::World().OverlapCircle(
                        CheckPoint(c, "centre"), CheckFinite(r, "radius"), mask.value_or(-1))};
                })
        .Static("OverlapCircleAll",
                [](Vector2 c, float r, std::optional<int> mask) {
                    return Refs(Physics2D::World().OverlapCircleAll(
                        CheckPoint(c, "centre"), CheckFinite(r, "radius"), mask.value_or(-1)));
                })
        .Static("Raycast",
                [](Vector2 origin, Vector2 direction, std::optional<float> distance,
                   std::optional<int> mask) {
                    // The direction is checked but not normalised here. With both optional
                    // arguments left out, the ray has infinite length and a mask of -1. Returning
                    // HitValue rather than the engine's own hit type is what makes a miss arrive
                    // in Lua as nil.
                    return HitValue{Physics2D::World().Raycast(
                        CheckPoint(origin, "origin"), CheckPoint(direction, "direction"),
                        CastDistance(distance), mask.value_or(-1))};
                })
        .Static("RaycastAll", [](Vector2 origin, Vector2 direction, std::optional<float> distance,
                                 std::optional<int> mask) {
            // Each hit is wrapped separately so that the elements become the same tables Raycast
            // returns, in the order the world reported them. Without hits the result is an empty
            // list, where Raycast gives nil.
            std::vector<HitValue> out;
            for (const auto& hit : Physics2D::World().RaycastAll(
                     CheckPoint(origin, "origin"), CheckPoint(direction, "direction"),
                     CastDistance(distance), mask.value_or(-1)))
                out.push_back({hit});
            return out;
        });
}

}  // namespace engine_wrap
}  // namespace corvanta::platform::lua
