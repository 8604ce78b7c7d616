// A car of the racing game. Each physics step it works out how far it moves and moves its body
// there, so the 2-D physics resolves contacts and reports collisions and trigger contacts:
// the player accelerates, sets the road's scroll speed and follows the sideways drag; the rival
// swerves around cars ahead; traffic moves relative to the road and closes in on the player;
// item cars zigzag between the road edges. Collisions push apart, slow down and cost hit
// points; items, the finish and the player's fire are reported. Everything the scripts learn
// goes out as a racing event through the map's dispatcher.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Base.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Collision2D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "racing/RacingEventType.h"

namespace corvanta {

class LuaTouchDispatcher;
class TrackMgr;

class CarMgr : public Base {
    CORVANTA_COMPONENT(CarMgr, Base)
  public:
    using Vector2 = platform::engine::Vector2;
    using Vector3 = platform::engine::Vector3;

    // Car roles (carType).
    static constexpr int kPlayer = 0;
    static constexpr int kRival = 1;
    static constexpr int kTraffic = 2;
    static constexpr int kHeavyTraffic = 3;
    static constexpr int kItem = 4;
    static constexpr int kFinish = 6;

    Vector2 lastPos, currentPos;
    bool hasConfig = false;
    Vector3 offsetPos;
    platform::engine::Handle<platform::engine::Rigidbody2D> mRigidbody2D;
    platform::engine::Handle<platform::engine::BoxCollider2D> mBoxCollider2D;
    platform::engine::Handle<platform::engine::Component> uiPanel;
    int baseId = 0;
    Vector3 initPos;
    int carType = 2;
    float maxSpeed = 500;
    float currentSpeed = 0;
    float accelerationTime = 0.01f;
    float maxHp = 100, currentHp = 100;
    float mass = 100;
    float harm = 0;
    int direction = 0;
    float approachSpeed = 0;
    float approachDis = 0;
    float distance = 0;
    bool isInvincible = false;
    bool isExpedite = false;
    bool isFire = false;
    float currentSpeedX = 0;

    // Answers false (and configures nothing) when a value is not a finite number.
    bool ConfigCar(int baseId, int carType, const Vector3& initPos, float maxSpeed,
                   float accelerationTime, float maxHp, float mass, float harm, int direction,
                   float approachSpeed, int approachDis);
    void SetViewInitPos();
    void HandelSpeed();
    void HandelMoveLR();
    void HandelMoveUD();
    void HandleApproach();
    void HandleAI();
    void HandleFire();
    void SetOffsetPos(const Vector3& offset);
    void MovePosition(const Vector3& offset);
    void SetSpeed(float speed);
    float ConvertSpeed(float speed);
    void HandleCollisionSpeed(const platform::engine::Collision2D& collision, CarMgr* other);
    void HandleCollisionHp(const platform::engine::Collision2D& collision, CarMgr* other);
    // Cars of type 3 or less in the box ahead of pos, in the order found; `nearest` gets the one
    // with the lowest bottom (null when none).
    std::vector<CarMgr*> GetFrontCar(const Vector3& pos, float width, float height,
                                     CarMgr*& nearest);
    void PlayEffect(const std::string& effectUrl, float playTime,
                    std::function<void(platform::engine::SceneObject*)> action);

    // The reporting hooks of the physics step, a collision and a trigger contact.
    void FixedUpdateExFunc();
    void CollisionEnterExFunc(const platform::engine::Collision2D& collision);
    void TriggerEnterExFunc(platform::engine::Collider2D& other);

    void DispaterRacingEvent(RacingEventType type, CarMgr* car, platform::engine::Object* param1,
                             platform::engine::Object* param2);
    void DispaterRacingEvent(RacingEventType type, CarMgr* car, platform::engine::Object* param1,
                             float param2);
    void DispaterRacingEvent(RacingEventType type, CarMgr* car, float param1, float param2);
    void DispaterRacingEvent(RacingEventType type, CarMgr* car,
                             const platform::engine::Collision2D& param1, float param2);

    // The car's box in world units: centre, half width and half height (scaled).
    struct Box {
        Vector2 centre;
        float hw = 0, hh = 0;
    };
    bool WorldBox(Box& box) const;
    Vector2 Position2D() const;

    void OnStart() override;
    void OnFixedUpdate() override;
    void OnCollisionEnter2D(const platform::engine::Collision2D& collision) override;
    void OnTriggerEnter2D(platform::engine::Collider2D& other) override;

    static void DeclareFields(platform::engine::FieldList<CarMgr>& f);

  private:
    static float StepTime();
    static LuaTouchDispatcher* Dispatcher();
    bool warnedSpeedAnswer_ = false;
};

}  // namespace corvanta
