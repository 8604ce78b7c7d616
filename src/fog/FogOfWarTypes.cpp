/*
 * Converts positions between three spaces: the 3-D world, the 2-D fog plane made of two of its
 * axes, and the fog pixels laid over that plane. A world position is first projected by the plane
 * choice, then shifted by the map offset and scaled by resolution over size; the way back needs
 * the same plane, offset, resolution and size. The conversions keep no state. FogOfWarMap::Set
 * copies a team's settings, so later edits to the team do not show in the copy until Set runs
 * again.
 */
#include "fog/FogOfWarTypes.h"

#include <algorithm>
#include <cmath>

#include "fog/FogOfWar.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace corvanta::fog {

namespace {
constexpr const char* kInvalidPlane = "FogOfWarPlane is an invalid value!";
}

void FogOfWarMap::Set(const FogOfWar& fow) {
    resolution = fow.mapResolution;
    size = fow.mapSize;
    offset = fow.mapOffset;
    // Derived from the x resolution alone: a 256 x 128 map of size 64 gives 4 pixels per unit
    // here, while WorldToFog scales its y axis by 2.
    pixelSize = static_cast<float>(resolution.x) / size;
    pixelCount = resolution.x * resolution.y;
    plane = fow.plane;
    physics = fow.physics;
    filterMode = fow.filterMode();
    multithreaded = fow.multithreaded;
}

eng::Vector2 FogOfWarConversion::WorldToFogPlane(const eng::Vector3& w, FogOfWarPlane plane) {
    switch (plane) {
        case FogOfWarPlane::XY:
            return {w.x, w.y};
        case FogOfWarPlane::YZ:
            return {w.y, w.z};
        case FogOfWarPlane::XZ:
            return {w.x, w.z};
    }
    // Each enumerator returns above, so only a number outside the three gets here; it is logged
    // and yields a default vector.
    eng::Log::Error(kInvalidPlane);
    return {};
}

// The third component is the axis across the plane, in the form FogPlaneToWorld takes as depth: on
// XZ, (1, 2, 3) becomes (1, 3, 2), and FogPlaneToWorld(1, 3, 2) restores (1, 2, 3).
eng::Vector3 FogOfWarConversion::WorldToFogPlane3(const eng::Vector3& w, FogOfWarPlane plane) {
    switch (plane) {
        case FogOfWarPlane::XY:
            return {w.x, w.y, w.z};
        case FogOfWarPlane::YZ:
            return {w.y, w.z, w.x};
        case FogOfWarPlane::XZ:
            return {w.x, w.z, w.y};
    }
    eng::Log::Error(kInvalidPlane);
    return {};
}

eng::Vector3 FogOfWarConversion::FogPlaneToWorld(float a, float b, float depth,
                                                 FogOfWarPlane plane) {
    switch (plane) {
        case FogOfWarPlane::XY:
            return {a, b, depth};
        case FogOfWarPlane::YZ:
            return {depth, a, b};
        case FogOfWarPlane::XZ:
            return {a, depth, b};
    }
    eng::Log::Error(kInvalidPlane);
    return {};
}

eng::Vector2 FogOfWarConversion::WorldToFog(const eng::Vector2& p, const eng::Vector2& offset,
                                            Vector2i resolution, float size) {
    const float rx = static_cast<float>(resolution.x), ry = static_cast<float>(resolution.y);
    // The offset lands just under the middle pixel boundary: at resolution 128 it maps to 63.9872,
    // so it floors to pixel 63, not 64. FogToWorld subtracts an exact half, so a round trip comes
    // back lower by 0.0001 of size.
    return {(p.x - offset.x) * (rx / size) + rx * 0.4999f,
            (p.y - offset.y) * (ry / size) + ry * 0.4999f};
}

eng::Vector2 FogOfWarConversion::WorldToFog(const eng::Vector3& world, FogOfWarPlane plane,
                                            const eng::Vector2& offset, Vector2i resolution,
                                            float size) {
    return WorldToFog(WorldToFogPlane(world, plane), offset, resolution, size);
}

eng::Vector2 FogOfWarConversion::FogToWorld(const eng::Vector2& f, const eng::Vector2& offset,
                                            Vector2i resolution, float size) {
    const float rx = static_cast<float>(resolution.x), ry = static_cast<float>(resolution.y);
    return {(f.x - rx * 0.5f) * (size / rx) + offset.x, (f.y - ry * 0.5f) * (size / ry) + offset.y};
}

eng::Vector2 FogOfWarConversion::SnapToNearestFogPixel(const eng::Vector2& f) {
    // Floor, unlike truncation, also moves negative values down: 5.7 becomes 5.4999 and -0.2
    // becomes -0.5001. Snapping twice changes nothing.
    return {std::floor(f.x) + 0.4999f, std::floor(f.y) + 0.4999f};
}

eng::Vector2 FogOfWarConversion::SnapWorldPositionToNearestFogPixel(const FogOfWar& fow,
                                                                    const eng::Vector2& worldpos,
                                                                    const eng::Vector2&, Vector2i,
                                                                    float) {
    // With resolution and size 128 and no offset, 5.3 maps to 69.2872, snaps to 69.4999 and
    // returns as 5.4999; 5.9 ends at the same place.
    const eng::Vector2 f = WorldToFog(worldpos, fow.mapOffset, fow.mapResolution, fow.mapSize);
    return FogToWorld(SnapToNearestFogPixel(f), fow.mapOffset, fow.mapResolution, fow.mapSize);
}

eng::Vector2 FogOfWarConversion::TransformFogPlaneForward(const eng::Transform& t,
                                                          FogOfWarPlane plane) {
    eng::Vector2 v;
    switch (plane) {
        case FogOfWarPlane::XY: {
            const eng::Vector3 up = t.Up();
            v = {up.x, up.y};
            break;
        }
        case FogOfWarPlane::XZ: {
            const eng::Vector3 f = t.Forward();
            v = {f.x, f.z};
            break;
        }
        case FogOfWarPlane::YZ: {
            const eng::Vector3 up = t.Up();
            v = {up.z, up.y};
            break;
        }
        default:
            eng::Log::Error(kInvalidPlane);
            return {};
    }
    // Projection drops one axis and so shortens a tilted direction: on XZ, a forward of (0, -0.6,
    // 0.8) leaves (0, 0.8), which becomes (0, 1).
    return v.Normalized();
}

void FogOfWarUtils::SetKeywordEnabled(eng::Material& material, const std::string& keyword,
                                      bool enable) {
    if (enable)
        material.EnableKeyword(keyword);
    else
        material.DisableKeyword(keyword);
}

float FogOfWarUtils::ClockwiseAngle(const eng::Vector2& from, const eng::Vector2& to) {
    const float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    float angle = 0.0f;
    // A vector of almost no length has no direction, so the angle stays 0 and the division is
    // skipped.
    if (denom >= 1e-15f) {
        // Rounding can push the cosine slightly past 1, where acos would return NaN.
        const float c = std::clamp(eng::Vector2::Dot(from, to) / denom, -1.0f, 1.0f);
        angle = std::acos(c) * 57.29578f;
    }
    if (from.x * to.y + from.y * to.x < 0.0f) angle = -angle;
    return angle;
}

}  // namespace corvanta::fog
