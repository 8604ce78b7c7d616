/*
 * Runs the effect components from the engine's callbacks: creation, enabling or start sets up
 * their state, and where there is an update it moves that state on each frame. The timed updates
 * share one step function, which measures real time from a component's own last reading or takes
 * the engine's frame delta. Particle systems and animators are reached through the bindings, so an
 * empty binding function turns the matching work into nothing. Settings are public fields that may
 * change at run time; some are read on every update, others once at creation or start.
 */
#include "effects/EffectComponents.h"

#include "effects/EffectBindings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Random.h"
#include "platform/engine/system/Time.h"

namespace corvanta::effects {

namespace {

float RealNow() {
    return static_cast<float>(eng::Time::RealtimeSinceStartup());
}

// The frame's step by the component's clock, measured from `last` (which moves on).
float StepTime(bool ignoreTimeScale, float& last) {
    const float now = RealNow();
    const float dt = ignoreTimeScale ? now - last : eng::Time::DeltaTime();
    // Moves on even when the frame delta was used, so a component switched to real time later
    // counts from the previous frame and not from its start.
    last = now;
    return dt;
}

// Returns a copy of the child list, so callers can switch children on and off without walking the
// live one. No transform gives an empty list.
std::vector<eng::SceneObject*> DirectChildren(const eng::Component& c) {
    std::vector<eng::SceneObject*> out;
    if (eng::Transform* t = c.GetTransform())
        for (eng::Transform* child : t->Children()) out.push_back(child->Owner());
    return out;
}

}  // namespace

// --- EffectDelay ---

void EffectDelay::DeclareFields(eng::FieldList<EffectDelay>& f) {
    f.Add("delayTime", &EffectDelay::delayTime)
        .Add("ignoreTimeScale", &EffectDelay::ignoreTimeScale);
}

void EffectDelay::SetChildrenActive(bool active) {
    for (eng::SceneObject* child : DirectChildren(*this)) child->SetActive(active);
}

// Clearing _done lets OnUpdate count again. A delay of zero or less gets no shortcut here, unlike
// in OnStart: the children stay off until the next OnUpdate finds the timer spent.
void EffectDelay::restart() {
    _timer = delayTime;
    _done = false;
    SetChildrenActive(false);
}

void EffectDelay::OnStart() {
    SetChildrenActive(false);
    _timer = delayTime;
    _lastTime = RealNow();
    // Without a delay the children come back within this same call instead of staying hidden until
    // the first update.
    if (delayTime <= 0.0f) {
        SetChildrenActive(true);
        _done = true;
    }
}

void EffectDelay::OnUpdate() {
    if (_done) return;
    _timer -= StepTime(ignoreTimeScale, _lastTime);
    // With a delay of 0.5 and steps of 0.2 the timer goes 0.3, 0.1, -0.1, so the children appear
    // on the third update. _done then stops both the countdown and any further switching.
    if (_timer <= 0.0f) {
        SetChildrenActive(true);
        _done = true;
    }
}

// --- EffectScale ---

void EffectScale::DeclareFields(eng::FieldList<EffectScale>& f) {
    f.Add("Scale", &EffectScale::Scale)
        .Add("Speed", &EffectScale::Speed)
        .Add("AutoLoop", &EffectScale::AutoLoop)
        .Add("LoopTime", &EffectScale::LoopTime);
}

void EffectScale::OnCreate() {
    SetScale();
    // Tested once, at creation: setting AutoLoop later starts no loop. LoopTime is read again
    // before every wait, so a change to it counts from the next round.
    if (AutoLoop && LoopTime > 0.0f) eng::Engine::Current().StartTask(Loop(), this);
}

void EffectScale::SetScale() {
    eng::Transform* t = GetTransform();
    if (!t) return;
    t->SetLocalScale(Scale);
    const auto& is = Particles().is;
    for (eng::SceneObject* child : DirectChildren(*this)) {
        bool particles = false;
        if (is)
            for (const auto& c : child->Components()) particles = particles || is(*c);
        // These are local scales. With Scale 2, an ordinary child is put back to 1 and gets its 2
        // from the parent, while a particle child carries the 2 on its own transform as well. Any
        // scale the child had before is overwritten.
        child->GetTransform()->SetLocalScale(particles ? Scale : eng::Vector3(1, 1, 1));
    }
    currentScale = Scale;
}

void EffectScale::SetSpeed() {
    currentSpeed = Speed;
    if (!Owner()) return;
    if (const auto& scale = Particles().scaleSpeed)
        for (eng::Component* c : ParticleSystemsIn(*Owner())) scale(*c, currentSpeed);
    if (const auto& scale = Animators().scaleSpeed)
        for (eng::Component* c : AnimatorsIn(*Owner())) scale(*c, currentSpeed);
}

// Compares each setting with the copy last applied. currentSpeed begins at 1, so a template with
// Speed 2 is sped up once on the first update and one left at 1 is not touched.
void EffectScale::OnUpdate() {
    if (Scale != currentScale) SetScale();
    if (Speed != currentSpeed) SetSpeed();
}

eng::Task EffectScale::Loop() {
    for (;;) {
        co_await eng::WaitSeconds(LoopTime);
        for (eng::SceneObject* child : DirectChildren(*this)) {
            // The off and on pair is what replays a child, and it leaves a child that had been
            // inactive switched on. Animators are then sent to their default state, which hash 0
            // stands for.
            child->SetActive(false);
            child->SetActive(true);
        }
        if (const auto& play = Animators().play)
            for (eng::Component* c : AnimatorsIn(*Owner())) play(*c, 0);
    }
}

// --- EffectAutoDestruction ---

void EffectAutoDestruction::DeclareFields(eng::FieldList<EffectAutoDestruction>& f) {
    f.Add("m_bDestory", &EffectAutoDestruction::m_bDestory);
}

void EffectAutoDestruction::Initialize(std::function<void()> callback, bool bDestory) {
    m_callback = std::move(callback);
    m_bDestory = bDestory;
}

// Takes the list once, so a particle system added after the start is not waited for.
void EffectAutoDestruction::OnStart() {
    m_particleSystems.clear();
    for (eng::Component* c : ParticleSystemsIn(*Owner())) m_particleSystems.emplace_back(c);
}

void EffectAutoDestruction::OnUpdate() {
    const auto& stopped = Particles().isStopped;
    for (const auto& h : m_particleSystems) {
        eng::Component* c = h.Get();
        // One system still running ends the update here. A system that has since been destroyed no
        // longer counts, and with an empty list or no isStopped function the effect is finished on
        // its first update.
        if (c && stopped && !stopped(*c)) return;
    }
    if (m_callback) {
        auto callback = m_callback;  // the callback may replace it
        callback();
    }
    if (m_bDestory)
        eng::Object::Destroy(Owner());
    else
        Owner()->SetActive(false);
}

// --- EffectLoader ---

void EffectLoader::DeclareFields(eng::FieldList<EffectLoader>& f) {
    f.Add("Effects", &EffectLoader::Effects);
}

// An entry that is neither a template nor an object, an empty one included, fails both casts and
// is skipped.
void EffectLoader::OnCreate() {
    eng::Transform* self = GetTransform();
    for (const auto& entry : Effects) {
        eng::Object* o = entry.Get();
        eng::SceneObject* made = nullptr;
        if (auto* tmpl = dynamic_cast<eng::ObjectTemplate*>(o))
            made = tmpl->Instantiate();
        else if (auto* object = dynamic_cast<eng::SceneObject*>(o))
            made = eng::Instantiate(*object);
        if (made && self) made->GetTransform()->SetParent(self, true);
    }
}

// --- EffectSortingObject ---

void EffectSortingObject::DeclareFields(eng::FieldList<EffectSortingObject>& f) {
    f.Add("sortIndex", &EffectSortingObject::sortIndex).Add("r", &EffectSortingObject::r);
}

void EffectSortingObject::OnStart() {
    eng::RenderComponent* renderer = r.Get();
    if (!renderer) renderer = Owner()->GetComponent<eng::RenderComponent>();
    if (renderer) renderer->SetSortingOrder(sortIndex);
}

// --- NcBillboard ---

void NcBillboard::DeclareFields(eng::FieldList<NcBillboard>& f) {
    f.Add("m_bCameraLookAt", &NcBillboard::m_bCameraLookAt)
        .Add("m_bFixedObjectUp", &NcBillboard::m_bFixedObjectUp)
        .Add("m_bFixedStand", &NcBillboard::m_bFixedStand)
        .Add("m_FrontAxis", &NcBillboard::m_FrontAxis)
        .Add("m_RatationMode", &NcBillboard::m_RatationMode)
        .Add("m_RatationAxis", &NcBillboard::m_RatationAxis)
        .Add("m_fRotationValue", &NcBillboard::m_fRotationValue)
        .Add("ignoreTimeScale", &NcBillboard::ignoreTimeScale);
}

void NcBillboard::OnEnable() {
    UpdateBillboard();
}

// The roll drawn here is kept and reused by each later turn, until the next enabling or direct
// call draws another.
void NcBillboard::UpdateBillboard() {
    m_fRndValue = eng::Random::Range(0.0f, 360.0f);
    if (IsEnabled()) Turn();
}

// Before this runs, a turn made by OnEnable uses a step of zero, because _lastTime has no reading
// to measure from.
void NcBillboard::OnStart() {
    _lastTime = RealNow();
    timed_ = true;
}

void NcBillboard::OnUpdate() {
    Turn();
}

// Rebuilds the rotation in a fixed order: face the camera, bring the chosen axis to the front,
// drop the tilt if asked, then roll. LookAt replaces the rotation, so the later steps have to be
// applied again on each call.
void NcBillboard::Turn() {
    eng::Camera* camera = eng::Camera::Main();
    eng::Transform* t = GetTransform();
    if (!camera || !t) return;
    // The clock moves on every turn; before the first frame there is no step to count.
    float dt = 0.0f;
    if (timed_) dt = StepTime(ignoreTimeScale, _lastTime);
    const eng::Quaternion camRotation = camera->GetTransform()->Rotation();
    const eng::Vector3 up = m_bFixedObjectUp ? t->Up() : camRotation * eng::Vector3(0, 1, 0);
    if (m_bCameraLookAt)
        t->LookAt(camera->GetTransform()->Position(), up);
    else
        t->LookAt(t->Position() + camRotation * eng::Vector3(0, 0, -1), up);
    // LookAt has aimed the forward axis; a half or quarter turn about the object's own up or right
    // axis brings another side to the front instead. A value outside the enumeration turns
    // nothing, like AXIS_FORWARD.
    switch (m_FrontAxis) {
        case AXIS_BACK:
            t->Rotate(t->Up(), 180.0f, eng::Space::World);
            break;
        case AXIS_RIGHT:
            t->Rotate(t->Up(), 270.0f, eng::Space::World);
            break;
        case AXIS_LEFT:
            t->Rotate(t->Up(), 90.0f, eng::Space::World);
            break;
        case AXIS_UP:
            t->Rotate(t->Right(), 90.0f, eng::Space::World);
            break;
        case AXIS_DOWN:
            t->Rotate(t->Right(), 270.0f, eng::Space::World);
            break;
        default:
            break;
    }
    // Comes before the roll, because a roll about X would otherwise be wiped out together with the
    // tilt.
    if (m_bFixedStand) {
        const eng::Vector3 e = t->EulerAngles();
        t->SetEulerAngles(eng::Vector3(0, e.y, e.z));
    }
    // Values other than X and Y fall through to the Z axis.
    const eng::Vector3 axis = m_RatationAxis == X   ? eng::Vector3(1, 0, 0)
                              : m_RatationAxis == Y ? eng::Vector3(0, 1, 0)
                                                    : eng::Vector3(0, 0, 1);
    if (m_RatationMode == RND)
        t->SetLocalRotation(t->LocalRotation() * eng::Quaternion::AngleAxis(m_fRndValue, axis));
    else if (m_RatationMode == ROTATE)
        t->Rotate(axis, dt * m_fRotationValue, eng::Space::Self);
}

}  // namespace corvanta::effects
