/*
 * Answers ray casts against box and sphere colliders without any physics engine. Colliders enter a
 * per-engine list in OnEnable and leave it in OnDisable or on destruction. RaycastAll walks that
 * list, drops triggers and masked layers, lets each shape solve its own intersection and sorts the
 * hits by distance; Raycast takes the first of them. The shapes read their object's transform at
 * the moment of the cast, so a moved object needs no update call. The arithmetic counts distance
 * in lengths of the ray's direction, which therefore has to be a unit vector.
 */
#include "platform/engine/physics/Physics3D.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"

namespace corvanta::platform::engine {

namespace {

// The enabled 3-D colliders of an engine.
class Colliders3D final : public EngineSystem {
  public:
    // There is no per-frame work; the system serves as storage that belongs to the engine.
    void RunPhase(FramePhase) override {}
    // Not owned. The collider's destructor takes its pointer out, so an entry doesn't outlast its
    // collider.
    std::vector<Collider*> all;
    bool hitTriggers = true;
};

Colliders3D* Registry() {
    Engine* e = Engine::TryCurrent();
    return e ? &e->Service<Colliders3D>() : nullptr;
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An infinite distance is accepted, NaN and negative ones are not. The 0.5 limit on the squared
// length turns away a zero direction, while a unit vector passes with 1.
bool UsableRay(const Ray& ray, float maxDistance) {
    if (Finite(ray.origin) && Finite(ray.direction) && ray.direction.SqrMagnitude() > 0.5f &&
        !std::isnan(maxDistance) && maxDistance >= 0)
        return true;
    Log::Warning("Physics: ray from " + ray.origin.ToString() + " along " +
                 ray.direction.ToString() + " over " + std::to_string(maxDistance) + " refused");
    return false;
}

}  // namespace

// Inside a destructor the call resolves to Collider's own OnDisable, and it does nothing if the
// collider has already left the list.
Collider::~Collider() {
    OnDisable();
}

void Collider::DeclareFields(FieldList<Collider>& f) {
    f.Add("isTrigger", &Collider::isTrigger_).Add("center", &Collider::center_);
}

void Collider::SetCenter(const Vector3& center) {
    if (!Finite(center)) {
        Log::Warning(std::string(TypeName()) + ": centre " + center.ToString() + " refused");
        return;
    }
    center_ = center;
}

// The search keeps a second call from listing the collider twice, which would report each of its
// hits twice.
void Collider::OnEnable() {
    if (Colliders3D* r = Registry();
        r && std::find(r->all.begin(), r->all.end(), this) == r->all.end())
        r->all.push_back(this);
}

void Collider::OnDisable() {
    Engine* e = Engine::TryCurrent();
    if (!e) return;
    auto& all = e->Service<Colliders3D>().all;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void BoxCollider::DeclareFields(FieldList<BoxCollider>& f) {
    f.Add("size", &BoxCollider::size_);
}

// A zero extent is allowed and gives a flat box that rays can still hit.
void BoxCollider::SetSize(const Vector3& size) {
    if (!Finite(size) || size.x < 0 || size.y < 0 || size.z < 0) {
        Log::Warning("BoxCollider: size " + size.ToString() + " refused");
        return;
    }
    size_ = size;
}

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Transform* t = GetTransform();
    if (!t) return false;
    // In the box's own space the ray stays a line with the same parameter, so the slab test
    // gives world distances directly.
    const Vector3 o = t->InverseTransformPoint(ray.origin);
    const Vector3 d = t->InverseTransformPoint(ray.origin + ray.direction) - o;
    const Vector3 lo = center_ - size_ * 0.5f, hi = center_ + size_ * 0.5f;
    // tNear and tFar bound the part of the ray that lies inside all slabs handled so far. A unit
    // box at the origin and a ray from (-3, 0, 0) along +x give 2.5 and 3.5, so the hit is at 2.5
    // with normal -x.
    float tNear = -INFINITY, tFar = INFINITY;
    int axis = -1;
    float sign = 1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces is between them for its whole length or not at all,
        // and dividing by d[i] would be meaningless.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
        // Sign of the entry face's normal: -1 when the ray comes in through the low face, 1
        // through the high one.
        float s = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            sign = s;
        }
        tFar = std::min(tFar, t2);
        // The ray leaves one slab before it enters another, or the whole box lies behind the
        // origin.
        if (tNear > tFar || tFar < 0) return false;
    }
    const float at = tNear >= 0 ? tNear : 0.0f;  // from inside: at the origin
    if (at > maxDistance || axis < 0) return false;
    Vector3 local;
    local[axis] = sign;
    const Vector3 s = t->LossyScale();
    // Only one component is non-zero, so the division matters for its sign: with an x scale of -2,
    // 1 becomes -0.5 and the normal turns round. Normalising removes the length, and a zero scale
    // counts as 1 to avoid dividing by it.
    Vector3 n(local.x / (s.x == 0 ? 1 : s.x), local.y / (s.y == 0 ? 1 : s.y),
              local.z / (s.z == 0 ? 1 : s.z));
    hit.normal = tNear >= 0 ? t->TransformDirection(n).Normalized() : ray.direction * -1.0f;
    hit.distance = at;
    hit.point = ray.GetPoint(at);
    return true;
}

void SphereCollider::DeclareFields(FieldList<SphereCollider>& f) {
    f.Add("radius", &SphereCollider::radius_);
}

void SphereCollider::SetRadius(float radius) {
    if (!std::isfinite(radius) || radius < 0) {
        Log::Warning("SphereCollider: radius " + std::to_string(radius) + " refused");
        return;
    }
    radius_ = radius;
}

bool SphereCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Transform* t = GetTransform();
    if (!t) return false;
    const Vector3 s = t->LossyScale();
    // The largest axis scale applies to the whole sphere, so it stays round: radius 0.5 under
    // scale (1, 3, 2) becomes 1.5.
    const float r = radius_ * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    const Vector3 c = t->TransformPoint(center_);
    const Vector3 m = ray.origin - c;
    const float b = Vector3::Dot(m, ray.direction);
    const float cc = Vector3::Dot(m, m) - r * r;
    if (cc > 0 && b > 0) return false;
    // Discriminant of t² + 2bt + cc = 0, which holds for a unit direction. With radius 0.5 at the
    // origin and a ray from (0, 0, -3) along +z, b is -3, cc 8.75 and disc 0.25, so the entry is
    // at 3 - 0.5 = 2.5.
    const float disc = b * b - cc;
    if (disc < 0) return false;
    float at = -b - std::sqrt(disc);
    // Spheres behind the ray were dropped above, so a negative entry distance means the origin is
    // inside.
    const bool inside = at < 0;
    if (inside) at = 0;
    if (at > maxDistance) return false;
    hit.distance = at;
    hit.point = ray.GetPoint(at);
    hit.normal = inside ? ray.direction * -1.0f : (hit.point - c).Normalized();
    return true;
}

std::vector<RaycastHit> Physics3D::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    Colliders3D* r = Registry();
    if (!r || !UsableRay(ray, maxDistance)) return hits;
    // Walks a copy, so the loop stays valid if the list changes meanwhile.
    for (Collider* c : std::vector<Collider*>(r->all)) {
        if (!IsAlive(c) || !c->IsActiveAndEnabled() || (c->IsTrigger() && !r->hitTriggers))
            continue;
        const int layer = c->Owner()->Layer();
        // A layer outside 0 to 31 has no bit in the mask and is let through.
        if (layer >= 0 && layer < 32 && ((static_cast<unsigned>(layerMask) >> layer) & 1u) == 0)
            continue;
        RaycastHit h;
        if (!c->Raycast(ray, maxDistance, h)) continue;
        // The shapes fill in point, normal and distance; the collider is set here.
        h.collider = c;
        hits.push_back(h);
    }
    // Hits at equal distance keep the order in which their colliders were enabled.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance < b.distance;
    });
    return hits;
}

// On a miss `hit` keeps whatever the caller had in it.
bool Physics3D::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    auto hits = RaycastAll(ray, maxDistance, layerMask);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

Ray Physics3D::ScreenPointToRay(const Camera& camera, const Vector3& screen) {
    return camera.ScreenPointToRay(screen);
}

// Without an engine the answer is true, the same as the initial setting.
bool Physics3D::QueriesHitTriggers() {
    Colliders3D* r = Registry();
    return !r || r->hitTriggers;
}

void Physics3D::SetQueriesHitTriggers(bool on) {
    if (Colliders3D* r = Registry()) r->hitTriggers = on;
}

}  // namespace corvanta::platform::engine
