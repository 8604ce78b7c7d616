// The racing road: segment holders laid out bottom to top, scrolled down every physics step at
// the player's speed and wrapped back to the top once below the view; the road and car templates
// the scripts ask for; the tuning values and script-hook switches the cars read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Base.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta {

class CameraForRacing;
class CarMgr;
class LuaTouchDispatcher;

class TrackMgr : public Base {
    CORVANTA_COMPONENT(TrackMgr, Base)
  public:
    // What the racing parts need of the map manager, which stands above them: the map manager
    // fills this in while it exists. Empty functions mean there is no map manager.
    struct MapLink {
        // Switches to the racing camera (reporting the switch); its CameraForRacing or null.
        std::function<CameraForRacing*()> setRacingMapCamera;
        // The dispatcher on the map manager's own object, or null.
        std::function<LuaTouchDispatcher*()> dispatcher;
    };
    static MapLink& Map();

    static TrackMgr* inst();
    static void SetInst(TrackMgr* track);

    std::vector<platform::engine::Handle<platform::engine::Transform>> tracks;
    float trackWidth = 1024;
    float trackHeight = 1024;
    platform::engine::Handle<platform::engine::BoxCollider2D> leftTrackBC;
    platform::engine::Handle<platform::engine::BoxCollider2D> rightTrackBC;
    platform::engine::Handle<CameraForRacing> cameraForRacing;
    platform::engine::Handle<CarMgr> player;
    platform::engine::Handle<CarMgr> otherPlayer;
    float moveLRRate = 1;
    float expediteCarY = 4;
    float expediteDownSpeed = 2;
    float fireWidth = 1;
    float fireHeight = 8;
    float fireHarm = 500;
    bool hasStart = false;
    float speed = 0;
    float screenViewHeight = 0;
    float colliderSpeedParam = 0;
    float collisionOffset = 0.3f;
    float limitY = 3;
    float AISpeed = 2;
    float AIDis = 10;
    float fireDis = 5;
    float outfitSpeedX = 3;
    float outfitSpeedY = 10;
    bool updateReturn = false;
    bool fixedUpdateReturn = false;
    bool collisionEnterReturn = false;
    bool triggerEnterReturn = false;
    bool HandleAIReturn = false;
    bool fixedUpdateExFunc = false;
    bool collisionEnterExFunc = false;
    bool triggerEnterExFunc = false;

    // One segment's height and width in world units.
    float SegmentHeight() const { return trackHeight / 100.0f; }
    float SegmentWidth() const { return trackWidth / 100.0f; }

    void LoadTrack(const std::string& trackUrl);
    void LoadCar(int baseId, const std::string& carUrl, int carType,
                 const platform::engine::Vector3& initPos, float maxSpeed, float accelerationTime,
                 float maxHp, float mass, float harm, int direction, float approachSpeed,
                 int approachDis);
    void ClearAllCar();
    void ResetPos();
    // The holder of the cars of one kind: "Player" or "Npc" below the track manager's parent.
    platform::engine::Transform* CarHolder(const char* name) const;
    // The parent of the "Player" and "Npc" holders (the track manager's parent).
    platform::engine::Transform* CommonParent() const;

    void OnCreate() override;
    void OnStart() override;
    void OnFixedUpdate() override;
    void OnDestroy() override;

    static void DeclareFields(platform::engine::FieldList<TrackMgr>& f);

  private:
    void LayOut();
    void TrackArrived(int index, platform::engine::SceneObject* road);
};

}  // namespace corvanta
