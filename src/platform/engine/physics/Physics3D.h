// 3-D queries: box and sphere colliders and ray casts against them, with the ray through a
// screen point of a camera. There is no 3-D simulation; the colliders are hit-test shapes that
// follow their object's transform (position, rotation and scale).
#pragma once

#include <limits>
#include <vector>

#include "platform/engine/math/Ray.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {

template <class T>
class FieldList;
class Camera;
class Collider;

struct RaycastHit {
    Handle<Collider> collider;  // empty: nothing was hit
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    explicit operator bool() const { return collider.Get() != nullptr; }
};

class Collider : public Behaviour {
    CORVANTA_COMPONENT(Collider, Behaviour)

  public:
    ~Collider() override;
    static void DeclareFields(FieldList<Collider>& fields);
    bool IsTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger) { isTrigger_ = trigger; }
    // The shape's centre in the object's local units.
    Vector3 Center() const { return center_; }
    void SetCenter(const Vector3& center);

    // The entry distance of the ray into the shape within maxDistance; false when it misses.
    virtual bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;

    void OnEnable() override;
    void OnDisable() override;

  protected:
    bool isTrigger_ = false;
    Vector3 center_;
};

class BoxCollider final : public Collider {
    CORVANTA_COMPONENT(BoxCollider, Collider)

  public:
    static void DeclareFields(FieldList<BoxCollider>& fields);
    Vector3 Size() const { return size_; }
    void SetSize(const Vector3& size);
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;

  private:
    Vector3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
    CORVANTA_COMPONENT(SphereCollider, Collider)

  public:
    static void DeclareFields(FieldList<SphereCollider>& fields);
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;

  private:
    float radius_ = 0.5f;
};

class Physics3D {
  public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The nearest hit of an enabled collider on a layer of the mask.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = -1);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              int layerMask = -1);
    // The ray from the camera through a screen point (pixels, origin bottom-left; z ignored),
    // starting on the near clip plane.
    static Ray ScreenPointToRay(const Camera& camera, const Vector3& screenPoint);
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
};

}  // namespace corvanta::platform::engine
