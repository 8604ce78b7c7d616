// The component that drives the sea map from its camera: the sea grid's obstacles from the wall
// colliders, a tap turned into a tap on a sea NPC (reported to the scripts) or a voyage of the
// player's ship along the grid's search, the ship moved cell by cell and turned to each next
// cell, and the camera kept on the ship inside the sea's edges.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector2Int.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"
#include "platform/gesture/GestureRecognizer.h"
#include "sea/SeaMapObj.h"

namespace corvanta {

class CameraForSea : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(CameraForSea, platform::engine::Behaviour)
  public:
    using Cell = platform::engine::Vector2Int;

    platform::engine::Handle<SeaMapObj> seaMapObj;
    float movementSpeed = 4.0f;  // world units per second
    bool showMark = false;       // build the obstacles from the walls at start
    platform::engine::Handle<platform::engine::Transform> walls;
    std::shared_ptr<platform::gesture::TapRecognizer> tapGesture;
    platform::engine::Handle<platform::engine::Transform> cameraTransform;
    // The voyage, from the destination (index 0) back to the start cell (last index).
    std::vector<Cell> movePathList;
    platform::engine::Vector2 _targetPosition;
    Cell startPos, endPos;

    // Lets the ship rest where it is.
    void SetShipDir();
    void CreateObstacle();
    // Whether any of 81 points around the cell (i, j) lies inside the polygon.
    static bool isObstacle(int i, int j, platform::engine::PolygonCollider2D& polygon);
    void dispaterOnSeaNpc(const std::string& npcId, bool hasOpen);
    // A tap at the screen point (pixels, origin bottom-left).
    void Tap(const platform::engine::Vector2& screenPoint);

    // The cell of a world position: both coordinates truncated toward zero.
    static Cell getintPos(float x, float y);

    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void DeclareFields(platform::engine::FieldList<CameraForSea>& f);

  private:
    platform::engine::Transform* Ship() const;
    void FollowShip(const platform::engine::Vector2& ship);
    void Arrive(platform::engine::Transform& ship);
};

}  // namespace corvanta
