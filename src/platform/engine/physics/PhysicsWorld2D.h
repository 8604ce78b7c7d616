// The 2-D physics world of an engine, on Box2D. FixedStep(dt) brings bodies and colliders in
// line with their objects, steps the simulation, writes the bodies back to their transforms and
// then calls the contact and trigger hooks of the components involved. Queries (points, areas,
// circles, rays) see the objects where they stand at the time of the query.
//
// Collisions follow Box2D: at least one of the two bodies is dynamic. Trigger overlaps are found
// for any pair in which one side is a trigger, bodies or not, so a trigger on a camera that a
// script moves sees the static colliders of the map.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/physics/Collision2D.h"

class b2World;
class b2Shape;

namespace corvanta::platform::engine {

class Collider2D;
class Rigidbody2D;
class LayerFilter;

class PhysicsWorld2D final : public EngineSystem {
  public:
    static constexpr int kLayerCount = 32;
    static constexpr int kAllLayers = -1;

    // Stepped once per fixed step of the frame, after the components' fixed-step hooks.
    static constexpr FramePhase kPhase = FramePhase::FixedStep;
    static constexpr int kOrder = system_order::kDefault;

    PhysicsWorld2D();
    ~PhysicsWorld2D() override;
    void RunPhase(FramePhase phase) override;

    // The world of the current engine (made on first use); null when no engine exists.
    static PhysicsWorld2D* Current();

    // One physics step: sync, simulate, write back, then the contact and trigger calls.
    void FixedStep(float dt);
    // Brings every body and collider in line with its object (done before steps and queries).
    void SyncTransforms();

    Vector2 Gravity() const;
    void SetGravity(const Vector2& gravity);
    // Whether queries report triggers (on by default).
    bool QueriesHitTriggers() const { return queriesHitTriggers_; }
    void SetQueriesHitTriggers(bool on) { queriesHitTriggers_ = on; }
    // Whether a ray that starts inside a collider hits it at distance 0 (on by default).
    bool QueriesStartInColliders() const { return queriesStartInColliders_; }
    void SetQueriesStartInColliders(bool on) { queriesStartInColliders_ = on; }

    // The collision matrix: colliders on ignored layer pairs neither collide nor trigger.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    bool LayersCollide(int layerA, int layerB) const;

    // --- queries; layerMask selects the colliders' object layers ---
    Collider2D* OverlapPoint(const Vector2& point, int layerMask = kAllLayers);
    std::vector<Collider2D*> OverlapPointAll(const Vector2& point, int layerMask = kAllLayers);
    // The axis-aligned rectangle with corners a and b.
    Collider2D* OverlapArea(const Vector2& a, const Vector2& b, int layerMask = kAllLayers);
    std::vector<Collider2D*> OverlapAreaAll(const Vector2& a, const Vector2& b,
                                            int layerMask = kAllLayers);
    Collider2D* OverlapCircle(const Vector2& center, float radius, int layerMask = kAllLayers);
    std::vector<Collider2D*> OverlapCircleAll(const Vector2& center, float radius,
                                              int layerMask = kAllLayers);
    // The nearest hit along the ray within `distance` (infinite: unbounded); an empty hit when
    // nothing lies there.
    RaycastHit2D Raycast(const Vector2& origin, const Vector2& direction, float distance,
                         int layerMask = kAllLayers);
    // Every hit along the ray, nearest first, one per collider.
    std::vector<RaycastHit2D> RaycastAll(const Vector2& origin, const Vector2& direction,
                                         float distance, int layerMask = kAllLayers);

    // --- internal ---
    b2World& World() { return *world_; }
    void Register(Collider2D* collider);
    void Unregister(Collider2D* collider);
    void Register(Rigidbody2D* body);
    void Unregister(Rigidbody2D* body);
    bool Stepping() const { return stepping_; }

  private:
    struct Pair {
        Handle<Collider2D> a, b;
        bool trigger = false;
        std::uint64_t order = 0;  // when the pair was first seen, for a stable call order
        Collision2D forA, forB;
    };
    using PairKey = std::pair<int, int>;
    void CollectCollisions(std::map<PairKey, Pair>& now);
    void CollectTriggers(std::map<PairKey, Pair>& now);
    void Dispatch(std::map<PairKey, Pair>& now);
    std::vector<Collider2D*> Overlap(const b2Shape& shape, int layerMask, bool firstOnly);
    bool Accepts(const Collider2D& c, int layerMask) const;

    std::unique_ptr<b2World> world_;
    std::unique_ptr<LayerFilter> filter_;
    std::vector<Collider2D*> colliders_;
    std::vector<Rigidbody2D*> bodies_;
    std::uint32_t ignore_[kLayerCount] = {};
    bool matrixChanged_ = false;
    bool queriesHitTriggers_ = true;
    bool queriesStartInColliders_ = true;
    bool stepping_ = false;
    std::map<PairKey, Pair> pairs_;
    std::uint64_t nextOrder_ = 0;
};

// Script-style access to the current engine's world (Corvanta.Physics2D).
class Physics2D {
  public:
    static PhysicsWorld2D& World();
};

}  // namespace corvanta::platform::engine
