// What one unit sees in one pass: a circle (with a view cone and a soft edge) or a box (axis-
// aligned or turned with the unit, optionally masked by a texture), each optionally cut by a
// line-of-sight ray table or cell grid. Built on the main thread, then only read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/render/Texture.h"

namespace corvanta::fog {

namespace eng = platform::engine;

enum class FogOfWarShapeType { Circle = 0, Box = 1 };

class FogOfWarShape {
  public:
    virtual ~FogOfWarShape() = default;

    eng::Vector3 eyePosition;
    eng::Vector2 foward{0, 1};
    bool absoluteOffset = false;
    eng::Vector2 offset;
    // Shared with the unit, which refills them on its next pass after this one was drawn.
    std::shared_ptr<const std::vector<float>> lineOfSight;
    std::shared_ptr<const std::vector<bool>> visibleCells;
    float radius = 5.0f;
    float brightness = 1.0f;
    eng::Vector2 size{5, 5};

    virtual float CalculateMaxLineOfSightDistance() const = 0;
    virtual eng::Vector2 CalculateRadius() const = 0;
};

class FogOfWarShapeCircle final : public FogOfWarShape {
  public:
    float innerRadius = 1.0f;
    float angle = 180.0f;

    float CalculateMaxLineOfSightDistance() const override { return offset.Magnitude() + radius; }
    eng::Vector2 CalculateRadius() const override { return {radius, radius}; }
    // Fog value at a distance normalised to the sight distance.
    std::uint8_t GetFalloff(float normdist) const;
};

class FogOfWarShapeBox final : public FogOfWarShape {
  public:
    std::shared_ptr<eng::Texture> texture;
    bool hasTexture = false;
    bool rotateToForward = false;

    float CalculateMaxLineOfSightDistance() const override {
        return offset.Magnitude() + size.Magnitude() * 0.5f;
    }
    eng::Vector2 CalculateRadius() const override {
        if (rotateToForward) {
            const float r = size.Magnitude() * 0.5f;
            return {r, r};
        }
        return size * 0.5f;
    }
};

// trunc((1 - strength) x 255) kept inside the byte range; NaN reads as fully fogged.
std::uint8_t FogByte(float strength);

}  // namespace corvanta::fog
