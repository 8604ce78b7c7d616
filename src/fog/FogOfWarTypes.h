// The fog's shared vocabulary: the plane, physics and blur enumerations (their numbers are
// stored in scenes), the settings record handed to the drawer, and the conversions between
// world, plane and fog-pixel coordinates.
#pragma once

#include <cstdint>
#include <string>

#include "fog/FogVectors.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/render/Texture.h"

namespace corvanta::platform::engine {
class Material;
class Transform;
}  // namespace corvanta::platform::engine

namespace corvanta::fog {

class FogOfWar;

enum class FogOfWarPlane { XY = 0, YZ = 1, XZ = 2 };
enum class FogOfWarPhysics { None = 0, Physics2D = 1, Physics3D = 2 };
enum class FogOfWarBlurType { Gaussian3 = 0, Gaussian5 = 1, Antialias = 2 };

// The settings of a fog team as the drawer sees them, fixed for the life of one Initialise.
struct FogOfWarMap {
    Vector2i resolution{128, 128};
    float size = 128.0f;
    eng::Vector2 offset;
    float pixelSize = 1.0f;  // fog pixels per world unit (x resolution for both axes)
    int pixelCount = 128 * 128;
    FogOfWarPlane plane = FogOfWarPlane::XZ;
    FogOfWarPhysics physics = FogOfWarPhysics::Physics3D;
    eng::FilterMode filterMode = eng::FilterMode::Bilinear;
    bool multithreaded = false;

    FogOfWarMap() = default;
    explicit FogOfWarMap(const FogOfWar& fow) { Set(fow); }
    void Set(const FogOfWar& fow);
};

class FogOfWarConversion {
  public:
    static eng::Vector2 WorldToFogPlane(const eng::Vector3& world, FogOfWarPlane plane);
    static eng::Vector3 WorldToFogPlane3(const eng::Vector3& world, FogOfWarPlane plane);
    static eng::Vector3 FogPlaneToWorld(float a, float b, float depth, FogOfWarPlane plane);
    static eng::Vector2 WorldToFog(const eng::Vector2& p, const eng::Vector2& offset,
                                   Vector2i resolution, float size);
    static eng::Vector2 WorldToFog(const eng::Vector3& world, FogOfWarPlane plane,
                                   const eng::Vector2& offset, Vector2i resolution, float size);
    static eng::Vector2 FogToWorld(const eng::Vector2& f, const eng::Vector2& offset,
                                   Vector2i resolution, float size);
    static eng::Vector2 SnapToNearestFogPixel(const eng::Vector2& f);
    // Uses the team's own offset, resolution and size; the explicit ones are not consulted.
    static eng::Vector2 SnapWorldPositionToNearestFogPixel(const FogOfWar& fow,
                                                           const eng::Vector2& worldpos,
                                                           const eng::Vector2& offset,
                                                           Vector2i resolution, float size);
    static eng::Vector2 TransformFogPlaneForward(const eng::Transform& transform,
                                                 FogOfWarPlane plane);
};

class FogOfWarUtils {
  public:
    static void SetKeywordEnabled(eng::Material& material, const std::string& keyword, bool enable);
    // Degrees 0..180 between the two, negative when from . (to.y, to.x) < 0.
    static float ClockwiseAngle(const eng::Vector2& from, const eng::Vector2& to);
};

}  // namespace corvanta::fog
