// A unit that reveals fog for a team: its vision shape (circle or box round the object) and the
// line of sight that cuts it, a ray table or a cell grid cast against the 2-D or 3-D physics
// world on the main thread when the shape is built.
#pragma once

#include <memory>
#include <vector>

#include "fog/FogOfWarShape.h"
#include "fog/FogOfWarTypes.h"
#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {
template <class T>
class FieldList;
}

namespace corvanta::fog {

class FogOfWarUnit : public eng::Behaviour {
    CORVANTA_COMPONENT(FogOfWarUnit, eng::Behaviour)

  public:
    static constexpr int kRayCount = 256;

    int team = 0;
    float brightness = 1.0f;
    FogOfWarShapeType shapeType = FogOfWarShapeType::Circle;
    bool absoluteOffset = false;
    eng::Vector2 offset;
    eng::Vector2 boxSize{5, 5};
    float circleRadius = 5.0f;
    float innerRadius = 1.0f;
    float angle = 180.0f;
    std::shared_ptr<eng::Texture> texture;
    bool rotateToForward = false;
    int lineOfSightMask = 0;
    float lineOfSightPenetration = 0.0f;
    bool cellBased = false;
    bool antiFlicker = false;

    // Enabled units in the order they were enabled.
    static std::vector<FogOfWarUnit*>& registeredUnits();

    std::shared_ptr<FogOfWarShape> GetShape(const FogOfWar& fow, FogOfWarPhysics physics,
                                            FogOfWarPlane plane);
    std::shared_ptr<FogOfWarShape> CreateShape(const FogOfWar& fow);
    void FillShape(const FogOfWar& fow, FogOfWarShape& shape);

    std::shared_ptr<const std::vector<float>> CalculateLineOfSight(FogOfWarPhysics physicsmode,
                                                                   const eng::Vector3& eyepos,
                                                                   FogOfWarPlane plane,
                                                                   float distance);
    bool CalculateLineOfSight2D(const eng::Vector2& eye, float radius, float penetration,
                                int layermask, std::vector<float>& distances);
    bool CalculateLineOfSight3D(const eng::Vector3& eye, float radius, float penetration,
                                int layermask, std::vector<float>& distances,
                                const eng::Vector3& up, const eng::Vector3& forward);
    std::shared_ptr<const std::vector<bool>> CalculateLineOfSightCells(const FogOfWar& fow,
                                                                       FogOfWarPhysics physicsmode,
                                                                       const eng::Vector3& eyepos,
                                                                       float distance);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    static void DeclareFields(eng::FieldList<FogOfWarUnit>& f);

  private:
    // A new array when the last pass's shape still holds the old one, so a draw in flight on a
    // worker never sees it change.
    std::shared_ptr<std::vector<float>> _distances;
    std::shared_ptr<std::vector<bool>> _visibleCells;
    bool _reportedBadInput = false;
};

}  // namespace corvanta::fog
