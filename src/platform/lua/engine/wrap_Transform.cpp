// Corvanta.Transform: local and world placement, the hierarchy and the usual moves, and the
// Corvanta.Space enumeration.
#include <optional>
#include <stdexcept>

#include "platform/engine/scene/Transform.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Component;
using engine::Space;
using engine::Transform;
using engine::Vector3;

namespace {

// Gives Lua the placement, hierarchy and movement calls of a transform. Many entries bind a
// Transform member directly; lambdas step in where an argument may be left out or where one name
// has several call shapes. A space arrives as a plain int and goes through a single check before
// the cast, so the Rotate and Translate overloads that take one cannot hand the engine a value
// outside the enumeration. The overloads without a space leave that choice to the engine.
Space CheckSpace(int space) {
    // Compares with both enumerators by name instead of testing a range, so the check does not
    // depend on their numbers or order. A third space would have to be added here, in the message
    // below and in the table given to scripts.
    if (space != static_cast<int>(Space::Self) && space != static_cast<int>(Space::World))
        throw std::runtime_error("bad space " + std::to_string(space) +
                                 " (Corvanta.Space.Self or Corvanta.Space.World expected)");
    return static_cast<Space>(space);
}

}  // namespace

// Rotate, Translate and LookAt are each registered several times, and the number and types of the
// arguments tell the overloads apart. Rotate(v, 90) turns 90 degrees about the axis v, while
// Rotate(0, 90, 0) builds the Euler vector (0, 90, 0). A fourth number is a space, not an angle:
// in Rotate(0, 90, 0, s), s goes through CheckSpace and a bad value throws before the transform
// moves. A new overload has to differ from the existing ones in argument count or types.
void RegisterLua_Transform(LuaModule& m) {
    // Built from the same enumerators that CheckSpace compares with, so a script using these names
    // always passes the check, whatever their numbers are.
    m.Enum("Space",
           {{"Self", static_cast<int>(Space::Self)}, {"World", static_cast<int>(Space::World)}});
    m.Class<Transform, Component>("Transform")
        // Placement.
        .Property("position", &Transform::Position, &Transform::SetPosition)
        .Property("localPosition", &Transform::LocalPosition, &Transform::SetLocalPosition)
        .Property("rotation", &Transform::Rotation, &Transform::SetRotation)
        .Property("localRotation", &Transform::LocalRotation, &Transform::SetLocalRotation)
        .Property("eulerAngles", &Transform::EulerAngles, &Transform::SetEulerAngles)
        .Property("localEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("localScale", &Transform::LocalScale, &Transform::SetLocalScale)
        .Property("lossyScale", &Transform::LossyScale)
        .Property("up", &Transform::Up)
        .Property("right", &Transform::Right)
        .Property("forward", &Transform::Forward)
        // Hierarchy. Assigning `parent` keeps the world placement, like SetParent(p).
        .Property("parent", &Transform::Parent,
                  [](Transform& t, Transform* parent) { t.SetParent(parent, true); })
        .Property("root", [](Transform& t) { return t.Root(); })
        .Property("childCount", &Transform::ChildCount)
        .Method("SetParent",
                [](Transform& t, Transform* parent, std::optional<bool> worldPositionStays) {
                    // An omitted flag counts as true. The parent property passes true by itself,
                    // so changing this default without changing that setter would make the two
                    // ways of reparenting behave differently.
                    t.SetParent(parent, worldPositionStays.value_or(true));
                })
        .Method("GetChild", &Transform::GetChild)
        .Method("Find", &Transform::Find)
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("DetachChildren", &Transform::DetachChildren)
        .Method("IsChildOf", [](const Transform& t,
                                const Transform& ancestor) { return t.IsChildOf(&ancestor); })
        // Moves. A vector and a number are an axis and an angle; Euler angles come as one
        // vector or as three numbers, each optionally followed by a space.
        .Method("Rotate", [](Transform& t, const Vector3& euler) { t.Rotate(euler); })
        .Method("Rotate",
                [](Transform& t, const Vector3& axis, float degrees) { t.Rotate(axis, degrees); })
        .Method("Rotate", [](Transform& t, const Vector3& axis, float degrees,
                             int space) { t.Rotate(axis, degrees, CheckSpace(space)); })
        .Method("Rotate",
                [](Transform& t, float x, float y, float z) { t.Rotate(Vector3(x, y, z)); })
        .Method("Rotate", [](Transform& t, float x, float y, float z,
                             int space) { t.Rotate(Vector3(x, y, z), CheckSpace(space)); })
        .Method("RotateAround", &Transform::RotateAround)
        .Method("Translate", [](Transform& t, const Vector3& delta) { t.Translate(delta); })
        .Method("Translate", [](Transform& t, const Vector3& delta,
                                int space) { t.Translate(delta, CheckSpace(space)); })
        .Method("Translate",
                [](Transform& t, float x, float y, float z) { t.Translate(Vector3(x, y, z)); })
        .Method("Translate", [](Transform& t, float x, float y, float z,
                                int space) { t.Translate(Vector3(x, y, z), CheckSpace(space)); })
        .Method("LookAt", [](Transform& t, const Transform& target) { t.LookAt(target); })
        .Method("LookAt", [](Transform& t, const Transform& target,
                             const Vector3& worldUp) { t.LookAt(target, worldUp); })
        .Method("LookAt", [](Transform& t, const Vector3& point) { t.LookAt(point); })
        .Method("LookAt", [](Transform& t, const Vector3& point,
                             const Vector3& worldUp) { t.LookAt(point, worldUp); })
        // Conversions between local and world space.
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .Method("TransformVector", &Transform::TransformVector);
}

}  // namespace corvanta::platform::lua::engine_wrap
