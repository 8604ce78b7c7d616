// 2-D colliders: box, circle, polygon (any simple outline, concave ones too) and edge chains.
// A collider belongs to the nearest Rigidbody2D on its object or above it; without one it is a
// static collider standing where its object stands. Triggers report overlaps instead of
// colliding. Shapes follow the object's position, z rotation and scale.
#pragma once

#include <vector>

#include "platform/engine/math/Bounds.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/scene/Component.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace corvanta::platform::engine {

template <class T>
class FieldList;
class PhysicsWorld2D;
class Rigidbody2D;

class Collider2D : public Behaviour {
    CORVANTA_COMPONENT(Collider2D, Behaviour)

  public:
    ~Collider2D() override;
    static void DeclareFields(FieldList<Collider2D>& fields);

    bool IsTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    // Shape offset from the object's position, in the object's local units.
    Vector2 Offset() const { return offset_; }
    void SetOffset(const Vector2& offset);
    float Density() const { return density_; }
    void SetDensity(float density);
    float Friction() const { return friction_; }
    void SetFriction(float friction);
    float Bounciness() const { return bounciness_; }
    void SetBounciness(float bounciness);

    // The body this collider moves with (null when it stands alone as a static collider).
    Rigidbody2D* AttachedRigidbody() const;
    // Whether the point (world units) lies inside the shape. A disabled collider contains
    // nothing.
    bool OverlapPoint(const Vector2& point);
    // The nearest point of the shape to `point`: the point itself when inside (or when the
    // collider is disabled).
    Vector2 ClosestPoint(const Vector2& point);
    // World-space bounds of the shape (empty bounds at the object's position when disabled).
    Bounds GetBounds();

    // --- internal, used by the physics world ---
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Brings the fixtures in line with the object, its body and the settings; answers whether
    // the collider has a shape in the world now.
    bool Sync();
    void Detach();  // drops the fixtures (and the collider's own static body)
    const std::vector<b2Fixture*>& Fixtures() const { return fixtures_; }
    int CachedLayer() const { return layer_; }

  protected:
    // Appends the shapes in body space. `toBody` maps the collider's local (unscaled, offset
    // included by the caller) points into the body's frame.
    struct Frame {
        Vector2 position;  // of the collider's origin in the body's frame
        float angle = 0;   // radians
        Vector2 scale{1, 1};
        Vector2 Apply(const Vector2& local) const;  // local point -> body frame
    };
    virtual void BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) = 0;
    void MarkShapeDirty() { shapeDirty_ = true; }
    // Writes one warning per collider and reason, so a broken shape is reported without
    // flooding the log each step.
    void Refuse(const char* reason);

  private:
    friend class PhysicsWorld2D;
    void DestroyOwnBody();

    bool isTrigger_ = false;
    Vector2 offset_;
    float density_ = 1.0f;
    float friction_ = 0.4f;
    float bounciness_ = 0.0f;

    PhysicsWorld2D* world_ = nullptr;
    b2Body* body_ = nullptr;     // the body the fixtures are on
    b2Body* ownBody_ = nullptr;  // the static body made for a collider without a Rigidbody2D
    Rigidbody2D* rigidbody_ = nullptr;
    std::vector<b2Fixture*> fixtures_;
    bool shapeDirty_ = true;
    Frame builtFrame_;
    int layer_ = 0;
    const char* lastRefusal_ = nullptr;
};

class BoxCollider2D final : public Collider2D {
    CORVANTA_COMPONENT(BoxCollider2D, Collider2D)

  public:
    static void DeclareFields(FieldList<BoxCollider2D>& fields);
    Vector2 Size() const { return size_; }
    void SetSize(const Vector2& size);

  protected:
    void BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) override;

  private:
    Vector2 size_{1, 1};
};

class CircleCollider2D final : public Collider2D {
    CORVANTA_COMPONENT(CircleCollider2D, Collider2D)

  public:
    static void DeclareFields(FieldList<CircleCollider2D>& fields);
    float Radius() const { return radius_; }
    void SetRadius(float radius);

  protected:
    void BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) override;

  private:
    float radius_ = 0.5f;
};

// A closed outline of three or more points, in the object's local units, in either winding.
class PolygonCollider2D final : public Collider2D {
    CORVANTA_COMPONENT(PolygonCollider2D, Collider2D)

  public:
    static void DeclareFields(FieldList<PolygonCollider2D>& fields);
    const std::vector<Vector2>& Points() const { return points_; }
    void SetPoints(std::vector<Vector2> points);

  protected:
    void BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) override;

  private:
    std::vector<Vector2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

// An open chain of segments through two or more points; it has no inside.
class EdgeCollider2D final : public Collider2D {
    CORVANTA_COMPONENT(EdgeCollider2D, Collider2D)

  public:
    static void DeclareFields(FieldList<EdgeCollider2D>& fields);
    const std::vector<Vector2>& Points() const { return points_; }
    void SetPoints(std::vector<Vector2> points);

  protected:
    void BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) override;

  private:
    std::vector<Vector2> points_{{-0.5f, 0}, {0.5f, 0}};
};

}  // namespace corvanta::platform::engine
