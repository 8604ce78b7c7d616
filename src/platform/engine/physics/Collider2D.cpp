/*
 * Keeps Box2D fixtures in step with the collider components of the scene. Setters only check and
 * store a value and mark the shape dirty; Sync later picks the body, works out the collider's
 * frame relative to it, and has the subclass's BuildShapes turn that frame into shapes. A collider
 * under a Rigidbody2D adds its fixtures to that body, and any other collider gets a static body of
 * its own. The queries call Sync first, so they answer for the current transform. Fixtures must be
 * dropped before their body goes, which Detach and DestroyOwnBody take care of.
 */
#include "platform/engine/physics/Collider2D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/engine/physics/Box2DGlue.h"
#include "platform/engine/physics/PhysicsWorld2D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

using namespace physics_glue;

namespace {

// Differences up to this size count as rounding noise, so Sync does not rebuild fixtures for them.
// It serves for positions, scales and angles in radians.
constexpr float kPoseEpsilon = 1e-5f;
// Box2D welds points closer than half its linear slop; shapes finer than this are refused.
constexpr float kMinLength = b2_linearSlop;

// Compares each axis separately. Sync uses it for scales as well as positions.
bool SameFrame(const Vector2& a, const Vector2& b) {
    return std::fabs(a.x - b.x) <= kPoseEpsilon && std::fabs(a.y - b.y) <= kPoseEpsilon;
}

// Twice the signed area of the triangle o, a, b, positive when they run counter-clockwise: (0, 0),
// (1, 0), (0, 1) gives 1.
float Cross(const Vector2& o, const Vector2& a, const Vector2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A triangle Box2D accepts: edges longer than its weld distance and a real area.
bool GoodTriangle(const Vector2& a, const Vector2& b, const Vector2& c) {
    const float minEdge = kMinLength * kMinLength;
    if ((b - a).SqrMagnitude() < minEdge || (c - b).SqrMagnitude() < minEdge ||
        (a - c).SqrMagnitude() < minEdge)
        return false;
    // Long edges alone are not enough: three nearly collinear points pass the edge test and are
    // caught here.
    return std::fabs(Cross(a, b, c)) > 1e-6f;
}

// The caller owns the returned shape. The points should have passed GoodTriangle first, since
// Box2D cannot build a polygon from degenerate input.
b2PolygonShape* Triangle(const Vector2& a, const Vector2& b, const Vector2& c) {
    b2Vec2 v[3] = {ToB2(a), ToB2(b), ToB2(c)};
    auto* shape = new b2PolygonShape;
    shape->Set(v, 3);
    return shape;
}

// Expects a, b, c counter-clockwise. Points on an edge count as inside, so an ear that touches
// another vertex is rejected.
bool PointInTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Ear clipping of a simple polygon (counter-clockwise) into triangles.
std::vector<std::array<Vector2, 3>> Triangulate(std::vector<Vector2> pts) {
    std::vector<std::array<Vector2, 3>> out;
    // Shoelace sum, twice the signed area; only its sign is used. Doubles limit the loss when
    // large products nearly cancel.
    double area = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vector2& p = pts[i];
        const Vector2& q = pts[(i + 1) % pts.size()];
        area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    // The corner test below takes a positive cross product as convex, which holds only for
    // counter-clockwise order. Outlines mirrored by a negative scale arrive clockwise and are
    // turned round here.
    if (area < 0) std::reverse(pts.begin(), pts.end());
    // Each pass removes a point or leaves the loop, so this is only a backstop: a square gets 24
    // passes and needs one.
    std::size_t guard = pts.size() * pts.size() + 8;
    while (pts.size() > 3 && guard-- > 0) {
        bool clipped = false;
        const std::size_t n = pts.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vector2& a = pts[(i + n - 1) % n];
            const Vector2& b = pts[i];
            const Vector2& c = pts[(i + 1) % n];
            if (Cross(a, b, c) <= 0) continue;  // reflex or flat corner
            bool inside = false;
            for (std::size_t j = 0; j < n && !inside; ++j) {
                // The ear's own corners lie on its boundary and would count as inside.
                if (j == i || j == (i + 1) % n || j == (i + n - 1) % n) continue;
                inside = PointInTriangle(pts[j], a, b, c);
            }
            if (inside) continue;
            // a, b and c refer into pts, so they must be copied out before the erase shifts the
            // elements.
            out.push_back({a, b, c});
            pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            // The erase made n and the neighbour indices stale, so the search starts afresh on the
            // shorter outline.
            break;
        }
        if (!clipped) {
            // Flat corners only (collinear points): drop one and go on.
            bool dropped = false;
            for (std::size_t i = 0; i < pts.size() && !dropped; ++i) {
                const std::size_t m = pts.size();
                if (std::fabs(Cross(pts[(i + m - 1) % m], pts[i], pts[(i + 1) % m])) < 1e-7f) {
                    pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
                    dropped = true;
                }
            }
            if (!dropped) break;  // self-intersecting: keep what was found
        }
    }
    if (pts.size() == 3) out.push_back({pts[0], pts[1], pts[2]});
    return out;
}

}  // namespace

// Scales first, then rotates, then translates. With scale (2, 1), a quarter turn and position (5,
// 5), local (1, 0) becomes (2, 0), then (0, 2), then (5, 7).
Vector2 Collider2D::Frame::Apply(const Vector2& local) const {
    const Vector2 s(local.x * scale.x, local.y * scale.y);
    const float c = std::cos(angle), n = std::sin(angle);
    return {position.x + c * s.x - n * s.y, position.y + n * s.x + c * s.y};
}

Collider2D::~Collider2D() {
    if (world_) world_->Unregister(this);
}

void Collider2D::DeclareFields(FieldList<Collider2D>& f) {
    f.Add("isTrigger", &Collider2D::isTrigger_)
        .Add("offset", &Collider2D::offset_)
        .Add("density", &Collider2D::density_)
        .Add("friction", &Collider2D::friction_)
        .Add("bounciness", &Collider2D::bounciness_);
}

// The fixtures keep their old setting until the next Sync rebuilds them.
void Collider2D::SetIsTrigger(bool trigger) {
    isTrigger_ = trigger;
    shapeDirty_ = true;
}
void Collider2D::SetOffset(const Vector2& offset) {
    if (!Finite(offset)) {
        Refuse("a non-finite offset");
        return;
    }
    offset_ = offset;
    shapeDirty_ = true;
}
void Collider2D::SetDensity(float density) {
    // Zero is allowed. A refused value leaves the old density in place and does not mark the shape
    // dirty.
    if (!std::isfinite(density) || density < 0) {
        Refuse("a negative or non-finite density");
        return;
    }
    density_ = density;
    shapeDirty_ = true;
}
void Collider2D::SetFriction(float friction) {
    if (!std::isfinite(friction) || friction < 0) {
        Refuse("a negative or non-finite friction");
        return;
    }
    friction_ = friction;
    shapeDirty_ = true;
}
void Collider2D::SetBounciness(float bounciness) {
    // There is no upper limit, so values above 1 are accepted.
    if (!std::isfinite(bounciness) || bounciness < 0) {
        Refuse("a negative or non-finite bounciness");
        return;
    }
    bounciness_ = bounciness;
    shapeDirty_ = true;
}

// Logs a reason once until another takes its place or a build succeeds, so a repeated failure does
// not flood the log. The comparison is by pointer and the pointer is kept, so reasons must be
// string literals or live as long.
void Collider2D::Refuse(const char* reason) {
    if (lastRefusal_ == reason) return;
    lastRefusal_ = reason;
    Log::Warning(std::string(TypeName()) + " on '" + (Owner() ? Owner()->Name() : "?") +
                 "' refused " + reason);
}

// Null when there is no owner or the search finds nothing; Sync then falls back to a static body.
Rigidbody2D* Collider2D::AttachedRigidbody() const {
    return Owner() ? Owner()->GetComponentInParent<Rigidbody2D>() : nullptr;
}

void Collider2D::OnEnable() {
    if (!world_) world_ = PhysicsWorld2D::Current();
    if (world_) world_->Register(this);
    // Enabling creates no fixtures by itself; the flag makes the next Sync build them.
    shapeDirty_ = true;
}

void Collider2D::OnDisable() {
    // DestroyOwnBody detaches only from the collider's own body, so this call is what removes
    // fixtures from a rigidbody's body.
    Detach();
    DestroyOwnBody();
}

void Collider2D::OnDestroy() {
    if (world_) world_->Unregister(this);
    world_ = nullptr;
}

// The body must still exist here, because the fixtures are destroyed through it. Setting the dirty
// flag forces a full rebuild at the next Sync.
void Collider2D::Detach() {
    if (body_ && world_) {
        for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
    }
    fixtures_.clear();
    body_ = nullptr;
    rigidbody_ = nullptr;
    shapeDirty_ = true;
}

void Collider2D::DestroyOwnBody() {
    if (!ownBody_) return;
    // Box2D destroys a body's fixtures along with it, so fixtures_ has to be emptied first or it
    // would hold dangling pointers.
    if (body_ == ownBody_) Detach();
    if (world_) world_->World().DestroyBody(ownBody_);
    ownBody_ = nullptr;
}

// Brings body, fixtures and layer up to date and returns whether any fixture exists. When nothing
// has changed it only compares, so queries can call it freely.
bool Collider2D::Sync() {
    if (!world_ || !Owner()) return false;
    if (!IsActiveAndEnabled() || IsDestroyRequested()) {
        Detach();
        return false;
    }
    const Transform& t = *GetTransform();
    const Vector3 wp = t.Position();
    const Vector3 ls = t.LossyScale();
    const Vector2 p(wp.x, wp.y);
    const float a = AngleOf(t);
    // Checked before anything reaches Box2D, where one non-finite value would spoil the body's
    // transform.
    if (!Finite(p) || !std::isfinite(a) || !std::isfinite(ls.x) || !std::isfinite(ls.y)) {
        Refuse("a non-finite position, rotation or scale");
        Detach();
        return false;
    }

    Rigidbody2D* rb = AttachedRigidbody();
    b2Body* target = nullptr;
    Frame frame;
    frame.scale = {ls.x, ls.y};
    if (rb) {
        // The collider may be synced before its rigidbody has a body, so the rigidbody gets the
        // chance to create one. If it is still missing or disabled, the collider stays without
        // fixtures.
        if (!rb->Body()) rb->SyncBefore(0);
        if (!rb->Body() || !rb->Body()->IsEnabled()) {
            Detach();
            return false;
        }
        // Prevents the collider from staying in the world as a static body after it has come under
        // a rigidbody.
        DestroyOwnBody();
        target = rb->Body();
        const b2Vec2 bp = target->GetPosition();
        const float ba = target->GetAngle();
        // Turns the world offset back into the body's own axes. With the body at (10, 0) turned 90
        // degrees and the collider at (10, 2), d is (0, 2) and the frame position is (2, 0).
        const float c = std::cos(-ba), s = std::sin(-ba);
        const Vector2 d(p.x - bp.x, p.y - bp.y);
        frame.position = {c * d.x - s * d.y, s * d.x + c * d.y};
        frame.angle = a - ba;
    } else {
        // The static body itself carries position and angle, so the frame holds only the scale.
        // Moving such a collider moves the body and keeps its fixtures.
        if (!ownBody_) {
            b2BodyDef def;
            def.type = b2_staticBody;
            def.position = ToB2(p);
            def.angle = a;
            ownBody_ = world_->World().CreateBody(&def);
        } else if (!SameFrame(FromB2(ownBody_->GetPosition()), p) ||
                   std::fabs(ownBody_->GetAngle() - a) > kPoseEpsilon) {
            ownBody_->SetTransform(ToB2(p), a);
        }
        target = ownBody_;
    }

    const int layer = Owner()->Layer();
    // Scale, offset and relative pose are baked into the shape's vertices, so a change in any of
    // them needs new fixtures.
    if (target != body_ || shapeDirty_ || !SameFrame(frame.position, builtFrame_.position) ||
        std::fabs(frame.angle - builtFrame_.angle) > kPoseEpsilon ||
        !SameFrame(frame.scale, builtFrame_.scale)) {
        // Must come before the assignments below, since Detach clears body_ and rigidbody_ and
        // sets the dirty flag.
        Detach();
        body_ = target;
        rigidbody_ = rb;
        layer_ = layer;
        std::vector<b2Shape*> shapes;
        BuildShapes(frame, shapes);
        for (b2Shape* shape : shapes) {
            b2FixtureDef def;
            def.shape = shape;
            def.density = density_;
            def.friction = friction_;
            def.restitution = bounciness_;
            def.isSensor = isTrigger_;
            // Lets code that receives a fixture find the collider it belongs to.
            def.userData.pointer = reinterpret_cast<uintptr_t>(this);
            fixtures_.push_back(body_->CreateFixture(&def));
            // CreateFixture stores its own clone, so the shape from BuildShapes is freed here.
            delete shape;
        }
        // Comes after the loop because Box2D recomputes the body's mass whenever a fixture with
        // density is added.
        if (rb) rb->ApplyMass();
        builtFrame_ = frame;
        // Cleared even when no shape was built, so a refused shape is not tried again until
        // something changes.
        shapeDirty_ = false;
        if (!fixtures_.empty()) lastRefusal_ = nullptr;
    } else if (layer != layer_) {
        // A layer affects only which contacts are allowed, so the fixtures stay and just have
        // their filtering redone.
        layer_ = layer;
        for (b2Fixture* f : fixtures_) f->Refilter();
    }
    return !fixtures_.empty();
}

// Box2D edge shapes contain no points, so an edge collider yields false here.
bool Collider2D::OverlapPoint(const Vector2& point) {
    if (!Finite(point) || !Sync()) return false;
    for (b2Fixture* f : fixtures_)
        if (f->TestPoint(ToB2(point))) return true;
    return false;
}

// Returns the point itself when it is inside the collider, not finite, or when there are no
// fixtures.
Vector2 Collider2D::ClosestPoint(const Vector2& point) {
    if (!Finite(point) || !Sync()) return point;
    if (OverlapPoint(point)) return point;
    float best = std::numeric_limits<float>::infinity();
    Vector2 result = point;
    const b2Vec2 p = ToB2(point);
    for (b2Fixture* f : fixtures_) {
        const b2Shape* shape = f->GetShape();
        for (int32 child = 0; child < shape->GetChildCount(); ++child) {
            b2DistanceInput in;
            in.proxyA.Set(shape, child);
            // The query point is a one-vertex proxy of radius zero, already in world coordinates,
            // hence the identity transform below.
            in.proxyB.Set(&p, 1, 0.0f);
            in.transformA = f->GetBody()->GetTransform();
            in.transformB.SetIdentity();
            // A circle's proxy is just its centre; without the radii the centre would come back
            // instead of a point on the rim.
            in.useRadii = true;
            b2SimplexCache cache;
            // An empty cache tells b2Distance to start without an earlier result.
            cache.count = 0;
            b2DistanceOutput out;
            b2Distance(&out, &cache, &in);
            if (out.distance < best) {
                best = out.distance;
                result = FromB2(out.pointA);
            }
        }
    }
    return result;
}

Bounds Collider2D::GetBounds() {
    // Without fixtures the result is a zero-size box at the object's position.
    if (!Sync()) {
        const Vector3 p = GetTransform() ? GetTransform()->Position() : Vector3();
        return Bounds(p, Vector3());
    }
    b2AABB box;
    box.lowerBound.SetZero();
    box.upperBound.SetZero();
    bool first = true;
    for (b2Fixture* f : fixtures_) {
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2AABB a;
            f->GetShape()->ComputeAABB(&a, f->GetBody()->GetTransform(), child);
            // The first box replaces the zeroed one instead of being combined with it, which would
            // pull the origin in: 5..6 would become 0..6.
            if (first) {
                box = a;
                first = false;
            } else {
                box.Combine(a);
            }
        }
    }
    const b2Vec2 c = box.GetCenter(), e = box.GetExtents();
    const float z = GetTransform()->Position().z;
    // Box2D extents are half sizes, hence the doubling. The box is flat in z, at the object's
    // depth.
    return Bounds(Vector3(c.x, c.y, z), Vector3(2 * e.x, 2 * e.y, 0));
}

// ---------------------------------------------------------------------------------------------

void BoxCollider2D::DeclareFields(FieldList<BoxCollider2D>& f) {
    f.Add("size", &BoxCollider2D::size_);
}

void BoxCollider2D::SetSize(const Vector2& size) {
    if (!Finite(size) || size.x < 0 || size.y < 0) {
        Refuse("a negative or non-finite size");
        return;
    }
    size_ = size;
    MarkShapeDirty();
}

void BoxCollider2D::BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) {
    const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
    const Vector2 o = Offset();
    const Vector2 c[4] = {frame.Apply({o.x - hx, o.y - hy}), frame.Apply({o.x + hx, o.y - hy}),
                          frame.Apply({o.x + hx, o.y + hy}), frame.Apply({o.x - hx, o.y + hy})};
    // Opposite sides are equal, so three corners are enough to check both side lengths and the
    // area. A zero size passes SetSize and is refused here.
    if (!GoodTriangle(c[0], c[1], c[2])) {
        Refuse("a box too small to simulate");
        return;
    }
    b2Vec2 v[4] = {ToB2(c[0]), ToB2(c[1]), ToB2(c[2]), ToB2(c[3])};
    auto* shape = new b2PolygonShape;
    // Set computes the hull and its order itself, so corners made clockwise by a mirrored scale
    // still work.
    shape->Set(v, 4);
    out.push_back(shape);
}

void CircleCollider2D::DeclareFields(FieldList<CircleCollider2D>& f) {
    f.Add("radius", &CircleCollider2D::radius_);
}

void CircleCollider2D::SetRadius(float radius) {
    if (!std::isfinite(radius) || radius < 0) {
        Refuse("a negative or non-finite radius");
        return;
    }
    radius_ = radius;
    MarkShapeDirty();
}

void CircleCollider2D::BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) {
    // A Box2D circle cannot become an ellipse, so the larger scale wins: radius 0.5 at scale (2,
    // -3) gives 1.5.
    const float r = radius_ * std::max(std::fabs(frame.scale.x), std::fabs(frame.scale.y));
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(r > kMinLength * 0.5f)) {
        Refuse("a circle too small to simulate");
        return;
    }
    auto* shape = new b2CircleShape;
    shape->m_p = ToB2(frame.Apply(Offset()));
    shape->m_radius = r;
    out.push_back(shape);
}

void PolygonCollider2D::DeclareFields(FieldList<PolygonCollider2D>& f) {
    f.Add("points", &PolygonCollider2D::points_);
}

void PolygonCollider2D::SetPoints(std::vector<Vector2> points) {
    // One bad point refuses the whole outline, and the previous points stay in use.
    for (const Vector2& p : points) {
        if (!Finite(p)) {
            Refuse("an outline with a non-finite point");
            return;
        }
    }
    points_ = std::move(points);
    MarkShapeDirty();
}

void PolygonCollider2D::BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) {
    std::vector<Vector2> world;
    for (const Vector2& p : points_) {
        const Vector2 w = frame.Apply(p + Offset());
        // Compares with the last point kept, not the last one read, so a run of tiny steps still
        // yields a point once it has gone far enough.
        if (world.empty() || (w - world.back()).SqrMagnitude() >= kMinLength * kMinLength)
            world.push_back(w);
    }
    // The outline is closed, so its end must also be clear of its start; this drops a repeated
    // first point.
    while (world.size() > 1 &&
           (world.front() - world.back()).SqrMagnitude() < kMinLength * kMinLength)
        world.pop_back();
    if (world.size() < 3) {
        Refuse("an outline of fewer than three distinct points");
        return;
    }
    bool skipped = false;
    // Box2D polygons must be convex and have few vertices, so the outline is cut into triangles,
    // each a fixture of its own.
    for (const auto& t : Triangulate(world)) {
        if (GoodTriangle(t[0], t[1], t[2])) {
            out.push_back(Triangle(t[0], t[1], t[2]));
        } else {
            skipped = true;
        }
    }
    if (out.empty()) {
        Refuse("an outline without area");
    } else if (skipped) {
        // The remaining triangles are still used; only the thin ones are left out.
        Refuse("the slivers of its outline too thin to simulate");
    }
}

void EdgeCollider2D::DeclareFields(FieldList<EdgeCollider2D>& f) {
    f.Add("points", &EdgeCollider2D::points_);
}

void EdgeCollider2D::SetPoints(std::vector<Vector2> points) {
    for (const Vector2& p : points) {
        if (!Finite(p)) {
            Refuse("a chain with a non-finite point");
            return;
        }
    }
    points_ = std::move(points);
    MarkShapeDirty();
}

void EdgeCollider2D::BuildShapes(const Frame& frame, std::vector<b2Shape*>& out) {
    // The chain is open: n points give at most n - 1 segments, and the last is not joined to the
    // first. Starting at 1 also copes with empty and single-point lists.
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const Vector2 a = frame.Apply(points_[i - 1] + Offset());
        const Vector2 b = frame.Apply(points_[i] + Offset());
        if ((b - a).SqrMagnitude() < kMinLength * kMinLength) continue;
        auto* shape = new b2EdgeShape;
        // Two-sided edges collide from either side, so the order of the points does not matter.
        shape->SetTwoSided(ToB2(a), ToB2(b));
        out.push_back(shape);
    }
    if (out.empty()) Refuse("a chain without a segment");
}

}  // namespace corvanta::platform::engine
