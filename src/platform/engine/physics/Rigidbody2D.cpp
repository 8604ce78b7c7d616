/*
 * Keeps a Box2D body and its object's transform in step, and turns the component's settings and
 * requests into calls on that body. Setters store a value and raise settingsDirty_, which
 * SyncBefore later flushes through ApplySettings. SyncBefore creates the body when needed, carries
 * outside transform changes into it and turns a pending move into velocity; after the step,
 * SyncAfter undoes that velocity and writes the pose back. The synced pose shared by the two tells
 * an outside move from a simulated one. Angles are radians inside and degrees in the public calls.
 */
#include "platform/engine/physics/Rigidbody2D.h"

#include <cmath>
#include <string>

#include "platform/engine/physics/Box2DGlue.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/PhysicsWorld2D.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

using namespace physics_glue;

namespace {

// Serves as the tolerance for both distance in world units and angle in radians, so float noise
// from a round trip through the transform does not count as a move.
constexpr float kPoseEpsilon = 1e-5f;
constexpr float kRadToDeg = 57.29577951308232f;
constexpr float kDegToRad = 0.017453292519943295f;

b2BodyType ToB2(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Kinematic:
            return b2_kinematicBody;
        case RigidbodyType2D::Static:
            return b2_staticBody;
        default:
            return b2_dynamicBody;
    }
}

// Returns true, after logging, when the value must not be used. With `positive` set, zero is
// refused too: a mass of 0 fails, while a drag of 0 passes.
bool RefuseValue(const Rigidbody2D& rb, const char* what, float v, bool positive) {
    if (std::isfinite(v) && (!positive || v > 0) && (positive || v >= 0)) return false;
    const std::string name = rb.Owner() ? rb.Owner()->Name() : "?";
    Log::Warning("Rigidbody2D on '" + name + "': " + what + " " + std::to_string(v) + " refused");
    return true;
}

}  // namespace

// OnDestroy clears world_, so this unregisters only a component that is destroyed without having
// gone through it.
Rigidbody2D::~Rigidbody2D() {
    if (world_) world_->Unregister(this);
}

void Rigidbody2D::DeclareFields(FieldList<Rigidbody2D>& f) {
    f.Add("simulated", &Rigidbody2D::simulated_)
        .Add("mass", &Rigidbody2D::mass_)
        .Add("gravityScale", &Rigidbody2D::gravityScale_)
        .Add("drag", &Rigidbody2D::drag_)
        .Add("angularDrag", &Rigidbody2D::angularDrag_)
        .Add("freezeRotation", &Rigidbody2D::freezeRotation_);
}

// The Box2D body keeps its old type until a SyncBefore that finds the object active.
void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    bodyType_ = type;
    settingsDirty_ = true;
}
void Rigidbody2D::SetMass(float mass) {
    if (RefuseValue(*this, "mass", mass, true)) return;
    mass_ = mass;
    settingsDirty_ = true;
}
void Rigidbody2D::SetGravityScale(float scale) {
    // Negative scales are valid, so only the finite check applies here; RefuseValue is called just
    // for its warning.
    if (!std::isfinite(scale)) {
        RefuseValue(*this, "gravity scale", scale, false);
        return;
    }
    gravityScale_ = scale;
    settingsDirty_ = true;
}
void Rigidbody2D::SetDrag(float drag) {
    if (RefuseValue(*this, "drag", drag, false)) return;
    drag_ = drag;
    settingsDirty_ = true;
}
void Rigidbody2D::SetAngularDrag(float drag) {
    if (RefuseValue(*this, "angular drag", drag, false)) return;
    angularDrag_ = drag;
    settingsDirty_ = true;
}
void Rigidbody2D::SetFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    settingsDirty_ = true;
}

Vector2 Rigidbody2D::Velocity() const {
    return body_ ? FromB2(body_->GetLinearVelocity()) : Vector2();
}
void Rigidbody2D::SetVelocity(const Vector2& v) {
    if (!Finite(v)) {
        Log::Warning("Rigidbody2D: velocity " + v.ToString() + " refused: not finite");
        return;
    }
    // A dt of 0 creates the body without starting a pending move. The body can still be null
    // afterwards, with no world, no transform or a non-finite pose, hence the second test.
    if (!body_) SyncBefore(0);
    if (body_) body_->SetLinearVelocity(physics_glue::ToB2(v));
}
float Rigidbody2D::AngularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * kRadToDeg : 0.0f;
}
void Rigidbody2D::SetAngularVelocity(float degrees) {
    if (!std::isfinite(degrees)) {
        RefuseValue(*this, "angular velocity", degrees, false);
        return;
    }
    if (!body_) SyncBefore(0);
    if (body_) body_->SetAngularVelocity(degrees * kDegToRad);
}
Vector2 Rigidbody2D::Position() const {
    if (body_) return FromB2(body_->GetPosition());
    Vector2 p;
    float a = 0;
    ReadTransform(p, a);
    return p;
}
float Rigidbody2D::Rotation() const {
    if (body_) return body_->GetAngle() * kRadToDeg;
    Vector2 p;
    float a = 0;
    ReadTransform(p, a);
    return a * kRadToDeg;
}

// Only stores the target; the next SyncBefore with a positive dt turns it into velocity. A second
// call before then replaces the first, and on a static body the target stays pending.
void Rigidbody2D::MovePosition(const Vector2& position) {
    if (!Finite(position)) {
        Log::Warning("Rigidbody2D: MovePosition to " + position.ToString() +
                     " refused: not finite");
        return;
    }
    movePosition_ = position;
}
void Rigidbody2D::MoveRotation(float degrees) {
    if (!std::isfinite(degrees)) {
        RefuseValue(*this, "MoveRotation angle", degrees, false);
        return;
    }
    moveRotation_ = degrees * kDegToRad;
}
void Rigidbody2D::AddForce(const Vector2& force) {
    if (!Finite(force)) {
        Log::Warning("Rigidbody2D: force " + force.ToString() + " refused: not finite");
        return;
    }
    if (!body_) SyncBefore(0);
    // The `true` wakes a sleeping body, which would otherwise ignore the force.
    if (body_) body_->ApplyForceToCenter(physics_glue::ToB2(force), true);
}
void Rigidbody2D::AddTorque(float torque) {
    if (!std::isfinite(torque)) {
        RefuseValue(*this, "torque", torque, false);
        return;
    }
    if (!body_) SyncBefore(0);
    if (body_) body_->ApplyTorque(torque, true);
}

void Rigidbody2D::OnCreate() {
    world_ = PhysicsWorld2D::Current();
    if (world_) world_->Register(this);
}

void Rigidbody2D::OnDestroy() {
    if (world_) world_->Unregister(this);
    world_ = nullptr;
}

// Leaves both outputs untouched when there is no transform, so callers initialise them first.
void Rigidbody2D::ReadTransform(Vector2& position, float& angle) const {
    const Transform* t = GetTransform();
    if (!t) return;
    const Vector3 p = t->Position();
    position = {p.x, p.y};
    angle = AngleOf(*t);
}

// ApplyMass comes last because changing the type or the fixed rotation makes Box2D recompute the
// mass from the shapes, which would overwrite the setting.
void Rigidbody2D::ApplySettings() {
    body_->SetType(ToB2(bodyType_));
    body_->SetGravityScale(gravityScale_);
    body_->SetLinearDamping(drag_);
    body_->SetAngularDamping(angularDrag_);
    body_->SetFixedRotation(freezeRotation_);
    ApplyMass();
    settingsDirty_ = false;
}

void Rigidbody2D::ApplyMass() {
    // Box2D accepts mass data for dynamic bodies only.
    if (!body_ || body_->GetType() != b2_dynamicBody) return;
    b2MassData md;
    body_->GetMassData(&md);
    if (std::fabs(md.mass - mass_) < 1e-6f) return;
    // Box2D derives mass from the shapes' density; the body's mass setting wins, with the
    // inertia scaled along.
    const float ratio = md.mass > 0 ? mass_ / md.mass : 1.0f;
    // With shapes giving mass 4 and inertia 2, a setting of 1 makes the ratio 0.25 and the inertia
    // 0.5. The centre of mass in md is passed back unchanged.
    md.I = md.I > 0 ? md.I * ratio : 0.0f;
    md.mass = mass_;
    body_->SetMassData(&md);
}

bool Rigidbody2D::SyncBefore(float dt) {
    if (!world_ || !GetTransform()) return false;
    Vector2 p;
    float a = 0;
    ReadTransform(p, a);
    if (!body_) {
        if (!Finite(p) || !std::isfinite(a)) return false;
        b2BodyDef def;
        def.type = ToB2(bodyType_);
        def.position = physics_glue::ToB2(p);
        def.angle = a;
        def.userData.pointer = reinterpret_cast<uintptr_t>(this);
        body_ = world_->World().CreateBody(&def);
        // Recording the starting pose keeps the teleport test below from firing on a new body.
        syncedPosition_ = p;
        syncedAngle_ = a;
        settingsDirty_ = true;
    }
    const bool active = simulated_ && Owner() && Owner()->ActiveInHierarchy();
    if (body_->IsEnabled() != active) body_->SetEnabled(active);
    // Returning before ApplySettings leaves settingsDirty_ raised, so changes made while inactive
    // take effect on reactivation.
    if (!active) return false;
    if (settingsDirty_) ApplySettings();
    // A transform moved by other code carries the body along (a teleport).
    if (Finite(p) && std::isfinite(a) &&
        ((p - syncedPosition_).SqrMagnitude() > kPoseEpsilon * kPoseEpsilon ||
         std::fabs(a - syncedAngle_) > kPoseEpsilon)) {
        body_->SetTransform(physics_glue::ToB2(p), a);
        body_->SetAwake(true);
        syncedPosition_ = p;
        syncedAngle_ = a;
    }
    // Runs after the teleport, so the distance is measured from the body's current place. The old
    // velocities are saved for SyncAfter to restore.
    if (dt > 0 && bodyType_ != RigidbodyType2D::Static && (movePosition_ || moveRotation_)) {
        velocityBeforeMove_ = FromB2(body_->GetLinearVelocity());
        angularBeforeMove_ = body_->GetAngularVelocity();
        if (movePosition_) {
            // Going from x = 2 to x = 2.5 with dt = 0.02 needs 0.5 / 0.02 = 25 units per second.
            const b2Vec2 delta = physics_glue::ToB2(*movePosition_) - body_->GetPosition();
            body_->SetLinearVelocity((1.0f / dt) * delta);
        }
        if (moveRotation_) body_->SetAngularVelocity((*moveRotation_ - body_->GetAngle()) / dt);
        body_->SetAwake(true);
        moveApplied_ = true;
    }
    return true;
}

void Rigidbody2D::SyncAfter() {
    if (!body_ || !body_->IsEnabled()) return;
    // Puts back the velocities from before the move, so the speed needed to reach the target does
    // not carry on into later steps.
    if (moveApplied_) {
        if (movePosition_) body_->SetLinearVelocity(physics_glue::ToB2(velocityBeforeMove_));
        if (moveRotation_) body_->SetAngularVelocity(angularBeforeMove_);
        movePosition_.reset();
        moveRotation_.reset();
        moveApplied_ = false;
    }
    Transform* t = GetTransform();
    if (!t || body_->GetType() == b2_staticBody) return;
    const Vector2 p = FromB2(body_->GetPosition());
    const float a = body_->GetAngle();
    if (!Finite(p) || !std::isfinite(a)) {
        Log::Error("Rigidbody2D on '" + Owner()->Name() + "': the simulation gave a non-finite " +
                   "pose; the transform is left where it was");
        return;
    }
    const Vector3 old = t->Position();
    // The simulation has no depth, so the object's own z is kept.
    t->SetPosition({p.x, p.y, old.z});
    // Only the difference about z is applied, in front of the existing rotation, so tilt about
    // other axes survives. A body at 0.5 rad over a transform at 0.2 turns it by 0.3 rad, about
    // 17.2 degrees.
    const float turn = a - AngleOf(*t);
    if (std::fabs(turn) > kPoseEpsilon)
        t->SetRotation(Quaternion::AngleAxis(turn * kRadToDeg, Vector3::Forward()) * t->Rotation());
    syncedPosition_ = p;
    syncedAngle_ = a;
}

void Rigidbody2D::DestroyBody() {
    if (!body_) return;
    // The colliders on this body drop their fixtures first, so none keeps a dangling one.
    std::vector<Collider2D*> attached;
    // Colliders are gathered before any is detached, since detaching changes the fixture list
    // being walked. One with several fixtures is listed once per fixture, so Detach must tolerate
    // repeated calls.
    for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext())
        if (auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer))
            attached.push_back(c);
    for (Collider2D* c : attached) c->Detach();
    if (world_) world_->World().DestroyBody(body_);
    body_ = nullptr;
}

}  // namespace corvanta::platform::engine
