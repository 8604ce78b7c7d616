/*
 * Runs the 2-D physics on a Box2D world. Each fixed step brings bodies and colliders in line with
 * their objects, advances Box2D, copies the result back and gathers the collider pairs that touch
 * or overlap. Comparing those pairs with the ones kept from the step before decides which enter,
 * stay and exit hooks are called. Queries sync the transforms first, so they see objects moved
 * since the last step, then narrow Box2D's candidates by layer mask, trigger setting and exact
 * shape. Fixtures lead back to their collider through their user data, and a collider made of
 * several fixtures counts as one throughout.
 */
#include "platform/engine/physics/PhysicsWorld2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include "platform/engine/physics/Box2DGlue.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

using namespace physics_glue;

namespace {

// Caps the ray length, so that a cast over an infinite distance still has a finite end point.
constexpr float kLongestRay = 1e6f;
// Solver passes per step: more of them make contacts and stacks firmer and cost more time.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// The user data must hold a Collider2D pointer, since the cast back is unchecked. A fixture
// without one yields null, which callers have to expect.
Collider2D* ColliderOf(b2Fixture* f) {
    return f ? reinterpret_cast<Collider2D*>(f->GetUserData().pointer) : nullptr;
}

// The `1u << layer` shifts and the ignore_ lookups depend on this range.
bool ValidLayer(int layer) {
    return layer >= 0 && layer < PhysicsWorld2D::kLayerCount;
}

// Hooks never take the step down: a failing hook is logged and the others still run.
template <class F>
void Guarded(const Component& c, const char* hook, F&& f) {
    // An exception that got past this point would also skip the end of FixedStep, leaving
    // stepping_ set and every later step refused.
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string(c.TypeName()) + "." + hook + " failed: " + e.what());
    } catch (...) {
        Log::Error(std::string(c.TypeName()) + "." + hook + " failed");
    }
}

}  // namespace

// Box2D asks this filter whether two fixtures may form a contact. The answer is kept with the
// contact, which is why a changed layer matrix needs the Refilter pass in SyncTransforms.
class LayerFilter final : public b2ContactFilter {
  public:
    explicit LayerFilter(const PhysicsWorld2D& world) : world_(world) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const Collider2D* ca = ColliderOf(a);
        const Collider2D* cb = ColliderOf(b);
        // The pieces of one collider, such as a concave polygon split into several fixtures, must
        // not push each other apart.
        if (ca == cb) return false;
        if (ca && cb && !world_.LayersCollide(ca->CachedLayer(), cb->CachedLayer())) return false;
        // Box2D's own category, mask and group rules still apply on top of the layers.
        return b2ContactFilter::ShouldCollide(a, b);
    }

  private:
    const PhysicsWorld2D& world_;
};

PhysicsWorld2D::PhysicsWorld2D()
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))),
      filter_(std::make_unique<LayerFilter>(*this)) {
    // Box2D stores just the raw pointer, so filter_ has to own the filter for as long as the world
    // steps.
    world_->SetContactFilter(filter_.get());
}

PhysicsWorld2D::~PhysicsWorld2D() {
    // Components that outlive the world forget it rather than reach into a freed one.
    for (Collider2D* c : colliders_) {
        // The fixtures and bodies themselves are freed along with the b2World; here the pointers
        // to them are dropped.
        c->fixtures_.clear();
        c->body_ = nullptr;
        c->ownBody_ = nullptr;
        c->world_ = nullptr;
    }
    for (Rigidbody2D* rb : bodies_) {
        rb->body_ = nullptr;
        rb->world_ = nullptr;
    }
}

// Null when no engine is current, so components can ask for the world during shutdown as well.
PhysicsWorld2D* PhysicsWorld2D::Current() {
    Engine* engine = Engine::TryCurrent();
    return engine ? &engine->Service<PhysicsWorld2D>() : nullptr;
}

PhysicsWorld2D& Physics2D::World() {
    return Engine::Current().Service<PhysicsWorld2D>();
}

Vector2 PhysicsWorld2D::Gravity() const {
    return FromB2(world_->GetGravity());
}

// A NaN or infinite gravity would pass into the velocity of every falling body at the next step,
// so the old value stays instead.
void PhysicsWorld2D::SetGravity(const Vector2& gravity) {
    if (!Finite(gravity)) {
        Log::Warning("Physics2D: gravity " + gravity.ToString() + " refused: not finite");
        return;
    }
    world_->SetGravity(ToB2(gravity));
}

void PhysicsWorld2D::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        Log::Warning("Physics2D: IgnoreLayerCollision(" + std::to_string(a) + ", " +
                     std::to_string(b) + ") refused: layers are 0 to 31");
        return;
    }
    // The matrix is kept symmetric, so a lookup works with the layers in either order. Ignoring
    // layers 3 and 5 sets bit 5 in ignore_[3] and bit 3 in ignore_[5].
    const std::uint32_t bitA = 1u << a, bitB = 1u << b;
    if (ignore) {
        ignore_[a] |= bitB;
        ignore_[b] |= bitA;
    } else {
        ignore_[a] &= ~bitB;
        ignore_[b] &= ~bitA;
    }
    // Contacts that already exist keep their old verdict until SyncTransforms refilters them.
    matrixChanged_ = true;
}

bool PhysicsWorld2D::GetIgnoreLayerCollision(int a, int b) const {
    return ValidLayer(a) && ValidLayer(b) && (ignore_[a] & (1u << b)) != 0;
}

// A layer out of range has no row in the matrix and collides with everything.
bool PhysicsWorld2D::LayersCollide(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) return true;
    return (ignore_[a] & (1u << b)) == 0;
}

// Listing a collider twice would sync it and test its overlaps twice per step, so a repeated call
// is ignored.
void PhysicsWorld2D::Register(Collider2D* c) {
    if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end())
        colliders_.push_back(c);
}

void PhysicsWorld2D::Unregister(Collider2D* c) {
    auto it = std::find(colliders_.begin(), colliders_.end(), c);
    if (it == colliders_.end()) return;
    // The fixtures go before the body: Box2D frees a body's fixtures together with it, which would
    // leave stale pointers in fixtures_.
    c->Detach();
    c->DestroyOwnBody();
    colliders_.erase(it);
}

void PhysicsWorld2D::Register(Rigidbody2D* rb) {
    if (std::find(bodies_.begin(), bodies_.end(), rb) == bodies_.end()) bodies_.push_back(rb);
}

// A body that isn't registered, or has already been removed, is left alone.
void PhysicsWorld2D::Unregister(Rigidbody2D* rb) {
    auto it = std::find(bodies_.begin(), bodies_.end(), rb);
    if (it == bodies_.end()) return;
    rb->DestroyBody();
    bodies_.erase(it);
}

// Bodies are synced before colliders, because a collider places its fixtures relative to its body.
// Both loops walk copies, so registering or unregistering during a sync doesn't upset them.
void PhysicsWorld2D::SyncTransforms() {
    if (matrixChanged_) {
        matrixChanged_ = false;
        // Refilter marks a fixture's contacts for a new check and lets pairs that were blocked
        // before be found again; Box2D acts on both in the next step.
        for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    }
    for (Rigidbody2D* rb : std::vector<Rigidbody2D*>(bodies_)) rb->SyncBefore(0);
    for (Collider2D* c : std::vector<Collider2D*>(colliders_)) c->Sync();
}

// The other phases of the frame do nothing here.
void PhysicsWorld2D::RunPhase(FramePhase phase) {
    if (phase == FramePhase::FixedStep) FixedStep(Engine::Current().GetClock().fixedDeltaTime);
}

// One full step. The order matters: poses go into Box2D before it steps, come back out after it,
// and pairs are gathered only once everything stands in its new place. A zero, negative or
// non-finite dt is refused before any state changes.
void PhysicsWorld2D::FixedStep(float dt) {
    if (stepping_) return;  // a hook asked for a step from inside one
    if (!std::isfinite(dt) || dt <= 0) {
        Log::Warning("Physics2D: step of " + std::to_string(dt) + " s refused");
        return;
    }
    stepping_ = true;
    SyncTransforms();
    // SyncTransforms passed 0 as the step length; this second round gives each body the real one,
    // after the colliders are in place.
    for (Rigidbody2D* rb : std::vector<Rigidbody2D*>(bodies_)) rb->SyncBefore(dt);
    world_->Step(dt, kVelocityIterations, kPositionIterations);
    for (Rigidbody2D* rb : std::vector<Rigidbody2D*>(bodies_)) rb->SyncAfter();
    // Colliders follow their bodies' new poses before overlaps are looked for.
    for (Collider2D* c : std::vector<Collider2D*>(colliders_)) c->Sync();

    std::map<PairKey, Pair> now;
    // Collisions come before triggers, because CollectTriggers may take over an entry that is
    // already in the map.
    CollectCollisions(now);
    CollectTriggers(now);
    Dispatch(now);
    // Cleared only after the hooks have run, since they are where a nested step could be asked
    // for.
    stepping_ = false;
}

// Box2D has one contact per pair of fixtures (per segment for chains); this merges them into one
// Pair per two colliders and gathers all their points there.
void PhysicsWorld2D::CollectCollisions(std::map<PairKey, Pair>& now) {
    for (b2Contact* contact = world_->GetContactList(); contact; contact = contact->GetNext()) {
        // A contact exists as soon as the bounding boxes overlap; IsTouching tells whether the
        // shapes really meet.
        if (!contact->IsTouching() || !contact->IsEnabled()) continue;
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        // Sensors carry no contact points and are left to CollectTriggers.
        if (fa->IsSensor() || fb->IsSensor()) continue;
        Collider2D* a = ColliderOf(fa);
        Collider2D* b = ColliderOf(fb);
        if (!a || !b || a == b || !IsAlive(a) || !IsAlive(b)) continue;
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        const int count = contact->GetManifold()->pointCount;
        // The collider with the lower id comes first, so a pair has the same key in every step
        // whichever way round Box2D holds it. If a has id 9 and b id 4, the key is {4, 9} and b
        // becomes p.a.
        const bool swap = b->InstanceId() < a->InstanceId();
        Collider2D* first = swap ? b : a;
        Collider2D* second = swap ? a : b;
        auto [it, fresh] = now.try_emplace({first->InstanceId(), second->InstanceId()});
        Pair& p = it->second;
        // Later contacts of the same two colliders only add points; the part that describes the
        // two sides is written once.
        if (fresh) {
            p.a = first;
            p.b = second;
            p.trigger = false;
            for (auto [self, other, col] :
                 {std::tuple{first, second, &p.forA}, std::tuple{second, first, &p.forB}}) {
                col->collider = other;
                col->otherCollider = self;
                col->rigidbody = other->AttachedRigidbody();
                col->otherRigidbody = self->AttachedRigidbody();
                col->gameObject = other->Owner();
            }
            // Linear velocities of the bodies after the step; spin is not included.
            const Vector2 va = FromB2(fa->GetBody()->GetLinearVelocity());
            const Vector2 vb = FromB2(fb->GetBody()->GetLinearVelocity());
            (swap ? p.forB : p.forA).relativeVelocity = vb - va;  // as seen by a's collider
            (swap ? p.forA : p.forB).relativeVelocity = va - vb;
        }
        // Box2D's normal points from fixture A to fixture B; each side is pushed away from
        // the other.
        const Vector2 n = FromB2(wm.normal);
        // From here forA and forB follow Box2D's fixtures A and B, not Pair's own a and b, which
        // are the other way round when swap is set.
        Collision2D& forA = swap ? p.forB : p.forA;
        Collision2D& forB = swap ? p.forA : p.forB;
        for (int i = 0; i < count; ++i) {
            const Vector2 point = FromB2(wm.points[i]);
            // With the floor as fixture A and a ball resting on it as B, n is (0, 1): the ball
            // receives (0, 1) and the floor (0, -1).
            forA.contacts.push_back({point, Vector2(-n.x, -n.y), wm.separations[i]});
            forB.contacts.push_back({point, n, wm.separations[i]});
        }
    }
}

// Finds trigger overlaps by testing shapes directly instead of reading contacts. Box2D makes no
// contact unless one of the bodies is dynamic, so a trigger meeting another static collider would
// otherwise go unnoticed.
void PhysicsWorld2D::CollectTriggers(std::map<PairKey, Pair>& now) {
    struct Query final : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            found.push_back(f);
            // Returning true keeps the query going, so every candidate is collected.
            return true;
        }
    };
    for (Collider2D* c : std::vector<Collider2D*>(colliders_)) {
        // A collider without fixtures has no shape in the world at the moment.
        if (!c->IsTrigger() || c->Fixtures().empty() || !IsAlive(c)) continue;
        for (b2Fixture* f : c->Fixtures()) {
            const b2Transform& xf = f->GetBody()->GetTransform();
            // A chain shape has one child per segment, each with its own bounding box; polygons
            // and circles have one child.
            for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, xf, child);
                Query q;
                world_->QueryAABB(&q, box);
                for (b2Fixture* g : q.found) {
                    Collider2D* d = ColliderOf(g);
                    if (!d || d == c || !IsAlive(d)) continue;
                    // Shapes of one body never trigger each other.
                    if (g->GetBody() == f->GetBody()) continue;
                    // The contact filter plays no part in bounding box queries, so the layer
                    // matrix is checked again here.
                    if (!LayersCollide(c->CachedLayer(), d->CachedLayer())) continue;
                    const PairKey key{std::min(c->InstanceId(), d->InstanceId()),
                                      std::max(c->InstanceId(), d->InstanceId())};
                    // The pair may have been recorded through another fixture, or from the other
                    // side when both colliders are triggers; one overlap is enough.
                    if (auto it = now.find(key); it != now.end() && it->second.trigger) continue;
                    bool overlap = false;
                    // The query goes by enlarged bounding boxes and also returns near misses, so
                    // the exact shapes decide.
                    for (int32 gc = 0; gc < g->GetShape()->GetChildCount() && !overlap; ++gc)
                        overlap = b2TestOverlap(f->GetShape(), child, g->GetShape(), gc, xf,
                                                g->GetBody()->GetTransform());
                    if (!overlap) continue;
                    // If CollectCollisions has already filed a contact under this key, the entry
                    // turns into a trigger and loses its points.
                    Pair& p = now[key];
                    p.trigger = true;
                    p.a = c->InstanceId() < d->InstanceId() ? c : d;
                    p.b = c->InstanceId() < d->InstanceId() ? d : c;
                    p.forA.contacts.clear();
                    p.forB.contacts.clear();
                }
            }
        }
    }
}

// Compares this step's pairs with those of the last one and calls the hooks. A pair in both is a
// stay, a new one an enter, a vanished one an exit. The hooks run after all bookkeeping is
// finished, so what they create, disable or destroy can't disturb the comparison.
void PhysicsWorld2D::Dispatch(std::map<PairKey, Pair>& now) {
    // The values are used as indexes into the two hook tables below, so their order has to match.
    enum class Kind { Enter, Stay, Exit };
    // The behaviour calls of each kind, in Kind's order.
    struct TriggerHook {
        const char* name;
        void (Component::*call)(Collider2D&);
    };
    struct CollisionHook {
        const char* name;
        void (Component::*call)(const Collision2D&);
    };
    static constexpr TriggerHook kTriggerHooks[] = {
        {"OnTriggerEnter2D", &Component::OnTriggerEnter2D},
        {"OnTriggerStay2D", &Component::OnTriggerStay2D},
        {"OnTriggerExit2D", &Component::OnTriggerExit2D}};
    static constexpr CollisionHook kCollisionHooks[] = {
        {"OnCollisionEnter2D", &Component::OnCollisionEnter2D},
        {"OnCollisionStay2D", &Component::OnCollisionStay2D},
        {"OnCollisionExit2D", &Component::OnCollisionExit2D}};
    struct Event {
        // A copy, because pairs_ is replaced before the events are delivered and the exits come
        // from its old content.
        Pair pair;
        Kind kind;
    };
    std::vector<Event> events;
    for (auto& [key, p] : now) {
        auto old = pairs_.find(key);
        // A pair that turns from a contact into a trigger overlap (or back) starts anew.
        const bool continued = old != pairs_.end() && old->second.trigger == p.trigger;
        // A pair keeps its number for as long as it lasts, so calls come in the order in which the
        // pairs first met and not in the map's order of ids.
        p.order = continued ? old->second.order : nextOrder_++;
        events.push_back({p, continued ? Kind::Stay : Kind::Enter});
    }
    std::vector<Event> exits;
    for (auto& [key, p] : pairs_) {
        auto cur = now.find(key);
        // A pair that changed its kind gets an exit of the old kind here as well as the enter of
        // the new kind above.
        if (cur == now.end() || cur->second.trigger != p.trigger) exits.push_back({p, Kind::Exit});
    }
    pairs_ = std::move(now);
    auto byOrder = [](const Event& x, const Event& y) { return x.pair.order < y.pair.order; };
    std::stable_sort(events.begin(), events.end(), byOrder);
    std::stable_sort(exits.begin(), exits.end(), byOrder);
    // All enters and stays are delivered before the first exit.
    events.insert(events.end(), exits.begin(), exits.end());

    // The components of the collider's object, then those of its body's object.
    auto receivers = [](Collider2D& c) {
        // Shared pointers keep the components alive through the loop even when a hook removes one
        // of them.
        std::vector<std::shared_ptr<Component>> out;
        if (!c.Owner()) return out;
        for (const auto& comp : c.Owner()->Components()) out.push_back(comp);
        // When collider and body sit on the same object its components are already listed, and
        // adding them again would call each hook twice.
        if (Rigidbody2D* rb = c.AttachedRigidbody(); rb && rb->Owner() != c.Owner())
            for (const auto& comp : rb->Owner()->Components()) out.push_back(comp);
        return out;
    };
    auto deliver = [&](Collider2D& self, Collider2D& other, const Collision2D& col, bool trigger,
                       Kind kind) {
        for (const auto& comp : receivers(self)) {
            // An earlier hook in this pass may have destroyed or disabled this component.
            if (comp->IsDestroyed() || !comp->IsActiveAndEnabled()) continue;
            // Once the other collider is gone, the remaining components have nothing valid to be
            // told about.
            if (!IsAlive(&other)) return;
            Component& r = *comp;
            const auto k = static_cast<std::size_t>(kind);
            if (trigger) {
                Guarded(r, kTriggerHooks[k].name, [&] { (r.*kTriggerHooks[k].call)(other); });
            } else {
                Guarded(r, kCollisionHooks[k].name, [&] { (r.*kCollisionHooks[k].call)(col); });
            }
        }
    };
    for (const Event& e : events) {
        // Either side may have gone in an earlier call of this pass; its pair is then dropped.
        Collider2D* a = e.pair.a.Get();
        Collider2D* b = e.pair.b.Get();
        if (!a || !b) continue;
        deliver(*a, *b, e.pair.forA, e.pair.trigger, e.kind);
        // The first side's hooks may have destroyed either collider, so both handles are looked up
        // again.
        if (e.pair.a.Get() && e.pair.b.Get()) deliver(*b, *a, e.pair.forB, e.pair.trigger, e.kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

bool PhysicsWorld2D::Accepts(const Collider2D& c, int layerMask) const {
    if (!IsAlive(&c) || !c.Owner()) return false;
    const int layer = c.Owner()->Layer();
    // A mask of 5 has bits 0 and 2 set and lets layers 0 and 2 through. An object whose layer is
    // out of range passes any mask.
    if (ValidLayer(layer) && ((static_cast<std::uint32_t>(layerMask) >> layer) & 1u) == 0)
        return false;
    return queriesHitTriggers_ || !c.IsTrigger();
}

// Expects a shape already placed in world coordinates and made of a single child, as boxes and
// circles are; that is why it is tested with the identity transform and child 0. Results come in
// the order of Box2D's tree, not by distance.
std::vector<Collider2D*> PhysicsWorld2D::Overlap(const b2Shape& shape, int layerMask,
                                                 bool firstOnly) {
    SyncTransforms();
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    struct Query final : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            found.push_back(f);
            return true;
        }
    } q;
    world_->QueryAABB(&q, box);
    std::vector<Collider2D*> out;
    for (b2Fixture* f : q.found) {
        Collider2D* c = ColliderOf(f);
        if (!c || !Accepts(*c, layerMask)) continue;
        // Another fixture of this collider has already matched, so the exact test can be skipped.
        if (std::find(out.begin(), out.end(), c) != out.end()) continue;
        bool hit = false;
        for (int32 child = 0; child < f->GetShape()->GetChildCount() && !hit; ++child)
            hit = b2TestOverlap(&shape, 0, f->GetShape(), child, identity,
                                f->GetBody()->GetTransform());
        if (!hit) continue;
        out.push_back(c);
        if (firstOnly) break;
    }
    return out;
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapPointAll(const Vector2& point, int layerMask) {
    // NaN coordinates must not reach Box2D's tree; the result is empty and nothing is logged.
    if (!Finite(point)) return {};
    SyncTransforms();
    const b2Vec2 p = ToB2(point);
    struct Query final : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            found.push_back(f);
            return true;
        }
    } q;
    b2AABB box;
    // The tree is searched by box, so the point gets a tiny margin; TestPoint then decides with
    // the exact point.
    box.lowerBound = p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = p + b2Vec2(1e-4f, 1e-4f);
    world_->QueryAABB(&q, box);
    std::vector<Collider2D*> out;
    for (b2Fixture* f : q.found) {
        Collider2D* c = ColliderOf(f);
        // Box2D's edge and chain shapes answer false to TestPoint, so edge colliders don't turn up
        // in point queries.
        if (!c || !Accepts(*c, layerMask) || !f->TestPoint(p)) continue;
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

Collider2D* PhysicsWorld2D::OverlapPoint(const Vector2& point, int layerMask) {
    auto all = OverlapPointAll(point, layerMask);
    // With several colliders on the point, this is the one Box2D's tree reported first, not a
    // topmost or nearest one.
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapAreaAll(const Vector2& a, const Vector2& b,
                                                        int layerMask) {
    if (!Finite(a) || !Finite(b)) return {};
    // The corners may be given in any order: (2, 1) and (0, 1) give a box centred on (1, 1) with
    // hx 1 and hy raised to the slop.
    const float minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const float minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    // A degenerate area (a line or a point) still finds what it touches.
    const float hx = std::max((maxX - minX) * 0.5f, b2_linearSlop);
    const float hy = std::max((maxY - minY) * 0.5f, b2_linearSlop);
    b2PolygonShape box;
    box.SetAsBox(hx, hy, b2Vec2((minX + maxX) * 0.5f, (minY + maxY) * 0.5f), 0.0f);
    return Overlap(box, layerMask, false);
}

Collider2D* PhysicsWorld2D::OverlapArea(const Vector2& a, const Vector2& b, int layerMask) {
    auto all = OverlapAreaAll(a, b, layerMask);
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapCircleAll(const Vector2& center, float radius,
                                                          int layerMask) {
    if (!Finite(center) || !std::isfinite(radius) || radius < 0) {
        Log::Warning("Physics2D: OverlapCircle at " + center.ToString() + " with radius " +
                     std::to_string(radius) + " refused");
        return {};
    }
    b2CircleShape circle;
    circle.m_p = ToB2(center);
    // A zero radius is raised to Box2D's slop and works almost like a point.
    circle.m_radius = std::max(radius, b2_linearSlop);
    return Overlap(circle, layerMask, false);
}

Collider2D* PhysicsWorld2D::OverlapCircle(const Vector2& center, float radius, int layerMask) {
    auto all = OverlapCircleAll(center, radius, layerMask);
    return all.empty() ? nullptr : all.front();
}

std::vector<RaycastHit2D> PhysicsWorld2D::RaycastAll(const Vector2& origin,
                                                     const Vector2& direction, float distance,
                                                     int layerMask) {
    // Made a unit vector so that `length` is in world units whatever length the caller's direction
    // has. A direction that comes out as zero is refused below.
    const Vector2 dir = direction.Normalized();
    if (!Finite(origin) || !Finite(direction) || dir.SqrMagnitude() == 0 || std::isnan(distance) ||
        distance < 0) {
        Log::Warning("Physics2D: ray from " + origin.ToString() + " along " + direction.ToString() +
                     " over " + std::to_string(distance) + " refused");
        return {};
    }
    const float length = std::min(distance, kLongestRay);
    std::vector<RaycastHit2D> hits;
    // Colliders around the origin lead the list with distance and fraction 0 and a normal facing
    // back along the ray. OverlapPointAll also syncs the transforms, which the other branch has to
    // do itself.
    if (queriesStartInColliders_) {
        for (Collider2D* c : OverlapPointAll(origin, layerMask)) {
            RaycastHit2D h;
            h.collider = c;
            h.point = origin;
            h.normal = Vector2(-dir.x, -dir.y);
            hits.push_back(h);
        }
    } else {
        SyncTransforms();
    }
    // Box2D's ray cast needs two distinct end points, so a zero length ends with the colliders at
    // the origin.
    if (length <= 0) return hits;
    struct Cast final : b2RayCastCallback {
        std::vector<std::pair<b2Fixture*, RaycastHit2D>> found;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fr) override {
            RaycastHit2D h;
            h.point = FromB2(p);
            h.normal = FromB2(n);
            h.fraction = fr;
            found.push_back({f, h});
            // Returning 1 leaves the ray at full length, so every fixture along it is reported, in
            // no particular order; hence the sort below.
            return 1.0f;
        }
    } cast;
    const b2Vec2 p1 = ToB2(origin);
    const b2Vec2 p2 = p1 + length * ToB2(dir);
    world_->RayCast(&cast, p1, p2);
    std::stable_sort(cast.found.begin(), cast.found.end(), [](const auto& x, const auto& y) {
        return x.second.fraction < y.second.fraction;
    });
    for (auto& [f, h] : cast.found) {
        Collider2D* c = ColliderOf(f);
        // Filtering happens after the cast, so a collider the mask leaves out doesn't hide those
        // behind it.
        if (!c || !Accepts(*c, layerMask)) continue;
        bool seen = false;
        // Keeps a collider's nearest hit only, and skips one already listed because it contains
        // the origin.
        for (const RaycastHit2D& e : hits) seen = seen || e.collider.Get() == c;
        if (seen) continue;
        h.collider = c;
        // A fraction of 0.25 on a ray of length 20 is a distance of 5.
        h.distance = h.fraction * length;
        hits.push_back(h);
    }
    return hits;
}

// Does the full cast and returns its first entry; a miss gives a default hit, which tests as
// false.
RaycastHit2D PhysicsWorld2D::Raycast(const Vector2& origin, const Vector2& direction,
                                     float distance, int layerMask) {
    auto hits = RaycastAll(origin, direction, distance, layerMask);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

}  // namespace corvanta::platform::engine
