/*
 * Turns a scene object into the shape that reveals fog for its team. Units keep themselves in a
 * shared list while enabled; GetShape then checks the inputs, has CreateShape and FillShape build
 * a fresh shape from the current fields, and attaches either a ray table or a cell grid of what
 * the eye can see. The sight step comes last because it reads the eye position and reach from the
 * filled shape. The ray and cell arrays are kept by the unit and reused between calls once no
 * earlier shape holds them.
 */
#include "fog/FogOfWarUnit.h"

#include <algorithm>
#include <cmath>

#include "fog/FogOfWar.h"
#include "platform/engine/math/Ray.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Physics3D.h"
#include "platform/engine/physics/PhysicsWorld2D.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace corvanta::fog {

namespace {

bool Finite(const eng::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const eng::Vector2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The array to fill: the kept one unless a shape of an earlier pass still holds it.
template <class T>
std::vector<T>& Writable(std::shared_ptr<std::vector<T>>& kept, std::size_t n) {
    // A count above one means a shape still shares the array, so it is left to that holder and
    // replaced here rather than cleared.
    if (!kept || kept.use_count() > 1) kept = std::make_shared<std::vector<T>>(n);
    // An array of the right size keeps its old values, so the caller has to write every entry.
    if (kept->size() != n) kept->assign(n, T{});
    return *kept;
}

}  // namespace

// A function-local static is built on first use, so it exists whenever the first unit is enabled.
// The list holds plain pointers and owns nothing, which is why a unit must leave it before it
// dies.
std::vector<FogOfWarUnit*>& FogOfWarUnit::registeredUnits() {
    static std::vector<FogOfWarUnit*> units;
    return units;
}

// Ties each field to the name it is declared under, so renaming a string changes the name that
// stored data must use. The texture and the private buffers are not declared.
void FogOfWarUnit::DeclareFields(eng::FieldList<FogOfWarUnit>& f) {
    f.Add("team", &FogOfWarUnit::team)
        .Add("brightness", &FogOfWarUnit::brightness)
        .Add("shapeType", &FogOfWarUnit::shapeType)
        .Add("absoluteOffset", &FogOfWarUnit::absoluteOffset)
        .Add("offset", &FogOfWarUnit::offset)
        .Add("boxSize", &FogOfWarUnit::boxSize)
        .Add("circleRadius", &FogOfWarUnit::circleRadius)
        .Add("innerRadius", &FogOfWarUnit::innerRadius)
        .Add("angle", &FogOfWarUnit::angle)
        .Add("rotateToForward", &FogOfWarUnit::rotateToForward)
        .Add("lineOfSightMask", &FogOfWarUnit::lineOfSightMask)
        .Add("lineOfSightPenetration", &FogOfWarUnit::lineOfSightPenetration)
        .Add("cellBased", &FogOfWarUnit::cellBased)
        .Add("antiFlicker", &FogOfWarUnit::antiFlicker);
}

void FogOfWarUnit::OnEnable() {
    auto& units = registeredUnits();
    // The search keeps a unit from being listed twice if it is enabled again without a disable
    // between.
    if (std::find(units.begin(), units.end(), this) == units.end()) units.push_back(this);
}

void FogOfWarUnit::OnDisable() {
    std::erase(registeredUnits(), this);
}
void FogOfWarUnit::OnDestroy() {
    // Erasing an absent pointer does nothing, so this may follow OnDisable; it makes sure no
    // dangling pointer stays in the list.
    std::erase(registeredUnits(), this);
}

// Returns null for input that is not finite or for a shape type that is neither box nor circle, so
// callers must expect it. Otherwise each call gives a new shape.
std::shared_ptr<FogOfWarShape> FogOfWarUnit::GetShape(const FogOfWar& fow, FogOfWarPhysics physics,
                                                      FogOfWarPlane plane) {
    const eng::Vector3 pos = GetTransform()->Position();
    // Circle and box values are checked whatever the shape type, so a NaN in boxSize also stops a
    // circle.
    const bool sane = Finite(pos) && std::isfinite(circleRadius) && Finite(boxSize) &&
                      Finite(offset) && std::isfinite(brightness) && std::isfinite(angle) &&
                      std::isfinite(innerRadius);
    if (!sane) {
        // Warns once per bad spell: the flag silences repeated calls and is cleared by the first
        // good one, so a later relapse is reported again.
        if (!_reportedBadInput)
            eng::Log::Warning("FogOfWarUnit on " + Owner()->Name() +
                              " has a position or size that is not a number; it reveals nothing");
        _reportedBadInput = true;
        return nullptr;
    }
    _reportedBadInput = false;
    std::shared_ptr<FogOfWarShape> shape = CreateShape(fow);
    if (!shape) return nullptr;
    // Asked of the shape only after it is filled, since its dimensions have been set by then.
    const float distance = shape->CalculateMaxLineOfSightDistance();
    // The two sight forms exclude each other: the one not chosen is set to null, and the chosen
    // one may be null too.
    if (!cellBased) {
        shape->lineOfSight = CalculateLineOfSight(physics, shape->eyePosition, plane, distance);
        shape->visibleCells = nullptr;
    } else {
        shape->lineOfSight = nullptr;
        shape->visibleCells = CalculateLineOfSightCells(fow, physics, shape->eyePosition, distance);
    }
    return shape;
}

std::shared_ptr<FogOfWarShape> FogOfWarUnit::CreateShape(const FogOfWar& fow) {
    if (shapeType == FogOfWarShapeType::Box) {
        auto box = std::make_shared<FogOfWarShapeBox>();
        box->texture = texture;
        box->hasTexture = texture != nullptr;
        box->rotateToForward = rotateToForward;
        FillShape(fow, *box);
        return box;
    }
    if (shapeType == FogOfWarShapeType::Circle) {
        auto circle = std::make_shared<FogOfWarShapeCircle>();
        FillShape(fow, *circle);
        circle->innerRadius = innerRadius;
        circle->angle = angle;
        return circle;
    }
    return nullptr;
}

void FogOfWarUnit::FillShape(const FogOfWar& fow, FogOfWarShape& shape) {
    const eng::Transform& t = *GetTransform();
    const eng::Vector3 position = t.Position();
    if (!antiFlicker) {
        shape.eyePosition = position;
    } else {
        // Snapping holds the eye still while the unit moves inside one fog pixel, so its shape
        // does not shift by fractions of a pixel from one pass to the next.
        const eng::Vector2 p = FogOfWarConversion::WorldToFogPlane(position, fow.plane);
        const eng::Vector2 s = FogOfWarConversion::SnapWorldPositionToNearestFogPixel(
            fow, p, fow.mapOffset, fow.mapResolution, fow.mapSize);
        shape.eyePosition = FogOfWarConversion::FogPlaneToWorld(s.x, s.y, position.y, fow.plane);
    }
    shape.brightness = brightness;
    shape.foward = FogOfWarConversion::TransformFogPlaneForward(t, fow.plane);
    shape.absoluteOffset = absoluteOffset;
    shape.offset = offset;
    // Radius and size are both copied whatever the shape type; FillShape knows only the common
    // base.
    shape.radius = circleRadius;
    shape.size = boxSize;
}

// The result is null when no ray is shortened, so a table is handed out only if at least one entry
// is below 1. The array itself stays with the unit for the next call.
std::shared_ptr<const std::vector<float>> FogOfWarUnit::CalculateLineOfSight(
    FogOfWarPhysics physicsmode, const eng::Vector3& eyepos, FogOfWarPlane plane, float distance) {
    // An empty mask selects no layer, so no ray could hit and the casts are saved.
    if (lineOfSightMask == 0) return nullptr;
    std::vector<float>& table = Writable(_distances, kRayCount);
    bool blocked = false;
    if (physicsmode == FogOfWarPhysics::Physics2D) {
        blocked = CalculateLineOfSight2D(eng::Vector2(eyepos.x, eyepos.y), distance,
                                         lineOfSightPenetration, lineOfSightMask, table);
    } else if (plane == FogOfWarPlane::XZ) {
        // Up +y and forward +z make right +x, so entry 0 looks along +z and entry 64 along +x. The
        // XY case below yields +y and +x, the same layout as the 2-D table.
        blocked = CalculateLineOfSight3D(eyepos, distance, lineOfSightPenetration, lineOfSightMask,
                                         table, eng::Vector3(0, 1, 0), eng::Vector3(0, 0, 1));
    } else if (plane == FogOfWarPlane::XY) {
        blocked = CalculateLineOfSight3D(eyepos, distance, lineOfSightPenetration, lineOfSightMask,
                                         table, eng::Vector3(0, 0, -1), eng::Vector3(0, 1, 0));
    } else {
        // The YZ plane has no 3-D ray casting, so its shapes get no table.
        return nullptr;
    }
    if (!blocked) return nullptr;
    return _distances;
}

bool FogOfWarUnit::CalculateLineOfSight2D(const eng::Vector2& eye, float radius, float penetration,
                                          int layermask, std::vector<float>& distances) {
    eng::PhysicsWorld2D* world = eng::PhysicsWorld2D::Current();
    bool blocked = false;
    const int n = static_cast<int>(distances.size());
    for (int i = 0; i < n; ++i) {
        // Entries run clockwise from the second axis in steps of 360/256 degrees: entry 64 is 90
        // degrees, direction (1, 0).
        const float a = static_cast<float>(i) * 360.0f / static_cast<float>(n) * 0.017453292f;
        const eng::Vector2 dir(std::sin(a), std::cos(a));
        float entry = 1.0f;
        if (world && radius > 0) {
            const eng::RaycastHit2D hit = world->Raycast(eye, dir, radius, layermask);
            // Entries are fractions of the radius: a hit at 3 with penetration 0.5 and radius 5
            // stores 0.7. A hit at 4.8 would give 1.06, is held to 1 and does not count as
            // blocked.
            if (hit) entry = std::min((hit.distance + penetration) / radius, 1.0f);
        }
        distances[static_cast<std::size_t>(i)] = entry;
        blocked = blocked || entry < 1.0f;
    }
    return blocked;
}

bool FogOfWarUnit::CalculateLineOfSight3D(const eng::Vector3& eye, float radius, float penetration,
                                          int layermask, std::vector<float>& distances,
                                          const eng::Vector3& up, const eng::Vector3& forward) {
    // The direction a quarter turn clockwise from forward about up.
    const eng::Vector3 right(up.y * forward.z - up.z * forward.y,
                             up.z * forward.x - up.x * forward.z,
                             up.x * forward.y - up.y * forward.x);
    bool blocked = false;
    const int n = static_cast<int>(distances.size());
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 360.0f / static_cast<float>(n) * 0.017453292f;
        const eng::Vector3 dir = forward * std::cos(a) + right * std::sin(a);
        float entry = 1.0f;
        eng::RaycastHit hit;
        // Testing the radius first also protects the division below; a radius of zero or less
        // leaves each entry at 1.
        if (radius > 0 && eng::Physics3D::Raycast(eng::Ray(eye, dir), hit, radius, layermask))
            entry = std::min((hit.distance + penetration) / radius, 1.0f);
        distances[static_cast<std::size_t>(i)] = entry;
        blocked = blocked || entry < 1.0f;
    }
    return blocked;
}

std::shared_ptr<const std::vector<bool>> FogOfWarUnit::CalculateLineOfSightCells(
    const FogOfWar& fow, FogOfWarPhysics physicsmode, const eng::Vector3& eyepos, float distance) {
    if (physicsmode == FogOfWarPhysics::Physics3D) {
        eng::Log::Warning("Physics3D is not supported with cells!");
        return nullptr;
    }
    // A huge sight distance would ask for an unbounded grid: no cell beyond one and a half map
    // widths (and never more than 2048) can matter.
    const float cap = std::min(
        1.5f * static_cast<float>(std::max(fow.mapResolution.x, fow.mapResolution.y)), 2048.0f);
    const int half = RoundHalfEven(std::clamp(distance, 0.0f, cap));
    // The odd width gives the eye a cell of its own in the middle: a distance of 5 makes 11 x 11
    // cells.
    const int width = 2 * std::max(half, 0) + 1;
    std::vector<bool>& cells = Writable(_visibleCells, static_cast<std::size_t>(width) * width);
    const eng::Vector2 k(static_cast<float>(fow.mapResolution.x) * 1.1f / fow.mapSize,
                         static_cast<float>(fow.mapResolution.y) * 1.1f / fow.mapSize);
    // The eye is snapped here even when antiFlicker is off, so the grid always lines up with the
    // fog pixels.
    const eng::Vector2 eye = FogOfWarConversion::SnapWorldPositionToNearestFogPixel(
        fow, eng::Vector2(eyepos.x, eyepos.y), fow.mapOffset, fow.mapResolution, fow.mapSize);
    eng::PhysicsWorld2D* world = eng::PhysicsWorld2D::Current();
    auto sign = [](float v) { return std::fabs(v) < 1e-6f ? 0.0f : (v > 0 ? 1.0f : -1.0f); };
    for (int y = -half; y <= half; ++y) {
        for (int x = -half; x <= half; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Moves the tested point towards the eye, so a wall filling the cell itself need not
            // hide it. With one pixel per unit, cell 3 is tested at 2.45 and cell -3 at -2.45;
            // sign gives 0 on the middle row and column, which stay put.
            const eng::Vector2 c((fx - 0.5f * k.x * sign(fx)) * fow.mapSize / fow.mapResolution.x,
                                 (fy - 0.5f * k.y * sign(fy)) * fow.mapSize / fow.mapResolution.y);
            bool visible = false;
            const float len = c.Magnitude();
            if (len <= distance) {
                visible = true;
                // The middle cell has no direction to cast in and stays visible, as do all cells
                // in reach when there is no physics world.
                if (world && len > 0) {
                    // Stopping short by the penetration lets sight enter an obstacle: for a length
                    // of 2.45 and penetration 0.5 only the first 1.95 must be clear. The floor
                    // keeps the ray length positive when the penetration exceeds the length.
                    const float reach = std::max(len - lineOfSightPenetration, 0.00001f);
                    visible = !world->Raycast(eye, c.Normalized(), reach, lineOfSightMask);
                }
            }
            // Rows of y, each running over x, shifted so that indices start at 0: with half 5 and
            // width 11, the eye's cell is 60 of 0 to 120. Cells out of reach are written as false,
            // which also clears values left from an earlier call.
            cells[static_cast<std::size_t>((x + half) + (y + half) * width)] = visible;
        }
    }
    return _visibleCells;
}

}  // namespace corvanta::fog
