// A 2-D rigid body: dynamic bodies are moved by the simulation, kinematic ones only by their
// velocity or MovePosition, static ones not at all. The colliders of its object and of the
// objects below it (down to the next body) move with it. After each physics step the body's
// position and z rotation are written to the object's transform; a transform moved by other
// code carries the body along at the next step.
#pragma once

#include <optional>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/scene/Component.h"

class b2Body;

namespace corvanta::platform::engine {

template <class T>
class FieldList;
class PhysicsWorld2D;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

class Rigidbody2D final : public Component {
    CORVANTA_COMPONENT(Rigidbody2D, Component)

  public:
    ~Rigidbody2D() override;
    static void DeclareFields(FieldList<Rigidbody2D>& fields);

    RigidbodyType2D BodyType() const { return bodyType_; }
    void SetBodyType(RigidbodyType2D type);
    bool IsKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
    void SetIsKinematic(bool kinematic) {
        SetBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
    }
    // Off: the body leaves the simulation (its colliders with it) until switched on again.
    bool Simulated() const { return simulated_; }
    void SetSimulated(bool simulated) { simulated_ = simulated; }

    float Mass() const { return mass_; }
    void SetMass(float mass);
    float GravityScale() const { return gravityScale_; }
    void SetGravityScale(float scale);
    float Drag() const { return drag_; }
    void SetDrag(float drag);
    float AngularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool FreezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool freeze);

    Vector2 Velocity() const;
    void SetVelocity(const Vector2& velocity);
    float AngularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);
    Vector2 Position() const;  // world units
    float Rotation() const;    // degrees about z

    // Moves the body to `position` over the next physics step, sweeping through what lies
    // between (contacts are reported), instead of teleporting it.
    void MovePosition(const Vector2& position);
    void MoveRotation(float degrees);
    void AddForce(const Vector2& force);
    void AddTorque(float torque);

    // --- internal, used by the physics world ---
    void OnCreate() override;
    void OnDestroy() override;
    b2Body* Body() const { return body_; }
    // Creates, removes or updates the Box2D body; answers whether it is in the world now.
    bool SyncBefore(float dt);
    void SyncAfter();
    // Puts the mass setting over the mass Box2D derived from the shapes.
    void ApplyMass();
    void DestroyBody();

  private:
    friend class PhysicsWorld2D;
    void ApplySettings();
    void ReadTransform(Vector2& position, float& angle) const;

    RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
    bool simulated_ = true;
    float mass_ = 1.0f;
    float gravityScale_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool freezeRotation_ = false;

    PhysicsWorld2D* world_ = nullptr;
    b2Body* body_ = nullptr;
    bool settingsDirty_ = true;
    Vector2 syncedPosition_;  // what body and transform agreed on after the last sync
    float syncedAngle_ = 0;   // radians
    std::optional<Vector2> movePosition_;
    std::optional<float> moveRotation_;  // radians
    bool moveApplied_ = false;
    Vector2 velocityBeforeMove_;
    float angularBeforeMove_ = 0;
};

}  // namespace corvanta::platform::engine
