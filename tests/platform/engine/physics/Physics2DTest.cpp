/*
 * Runs the 2D physics world through real scene objects and checks what scripts see: transforms,
 * contact hooks, queries and log lines. Make builds an object with a collider and, on request, a
 * Recorder that appends its hook calls to the fixture's calls list. Tests then advance the world,
 * usually with Steps, and compare that list, so the order of calls is part of the contract.
 * Changes to a transform are picked up by the next step and by queries made before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Collision2D.h"
#include "platform/engine/physics/PhysicsWorld2D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/EngineFixture.h"

namespace corvanta::platform::engine {
namespace {

// Writes every contact and trigger call it receives, as "<hook> <other object>".
class Recorder : public Behaviour {
    CORVANTA_COMPONENT(Recorder, Behaviour)
  public:
    // Not owned. It must be set before the first hook runs, since Note dereferences it; Make does
    // this for the recorders it adds.
    std::vector<std::string>* log = nullptr;
    // Copies of the Enter events, kept so that a test can inspect contacts and normals after the
    // step has ended.
    std::vector<Collision2D> collisions;
    void Note(const char* hook, const SceneObject* other) {
        // The line starts with the receiver's name, so two recorders can share one list and still
        // be told apart.
        log->push_back(Owner()->Name() + " " + hook + " " + (other ? other->Name() : "?"));
    }
    void OnCollisionEnter2D(const Collision2D& c) override {
        collisions.push_back(c);
        Note("CollisionEnter", c.gameObject.Get());
    }
    void OnCollisionStay2D(const Collision2D& c) override {
        Note("CollisionStay", c.gameObject.Get());
    }
    void OnCollisionExit2D(const Collision2D& c) override {
        Note("CollisionExit", c.gameObject.Get());
    }
    void OnTriggerEnter2D(Collider2D& c) override { Note("TriggerEnter", c.Owner()); }
    void OnTriggerStay2D(Collider2D& c) override { Note("TriggerStay", c.Owner()); }
    void OnTriggerExit2D(Collider2D& c) override { Note("TriggerExit", c.Owner()); }
};

class Physics2DTest : public test::EngineTest {
  protected:
    // Bound while the fixture is constructed, after its base class, so EngineTest must have set up
    // a current world by then.
    PhysicsWorld2D& world = *PhysicsWorld2D::Current();
    std::vector<std::string> calls;

    // Places the object before adding the collider, so the collider never exists at the origin
    // first. A Recorder is added only when rec is given, which leaves other objects out of the
    // calls list. The returned pointer does not own the collider and must not be used after its
    // object is destroyed.
    template <class C>
    C* Make(const std::string& name, Vector2 at, Recorder** rec = nullptr) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetPosition({at.x, at.y, 0});
        C* c = o->AddComponent<C>();
        if (rec) {
            *rec = o->AddComponent<Recorder>();
            (*rec)->log = &calls;
        }
        return c;
    }
    // Steps the world directly rather than through the engine's frames, so a test knows exactly
    // how many physics steps of 0.02 s have passed.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.FixedStep(0.02f);
    }
};

TEST_F(Physics2DTest, DynamicBodyFallsOntoStaticGroundAndTheTransformFollows) {
    Recorder* rec = nullptr;
    auto* box = Make<BoxCollider2D>("crate", {0, 2}, &rec);
    box->Owner()->AddComponent<Rigidbody2D>();
    auto* ground = Make<BoxCollider2D>("ground", {0, 0});  // no body: static
    ground->SetSize({10, 1});
    Step(120);  // the frame's fixed steps run the world
    const Vector3 p = box->GetTransform()->Position();
    // The crate's centre rests half its unit height above the ground's top: 0.5 + 0.5 = 1.
    EXPECT_NEAR(p.y, 1.0f, 0.05f);  // resting on the ground's top at 0.5
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    ASSERT_FALSE(rec->collisions.empty());
    const Collision2D& c = rec->collisions.front();
    // The event is seen from the receiver: gameObject is the other party, while otherCollider is
    // the receiver's own collider. The normal points from the other object towards the receiver.
    EXPECT_EQ(c.gameObject.Get(), ground->Owner());
    EXPECT_EQ(c.otherCollider.Get(), box);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_NEAR(c.contacts[0].normal.y, 1.0f, 1e-3f);  // the crate is pushed up
    EXPECT_EQ(calls.front(), "crate CollisionEnter ground");
    // A Stay as the last call shows that the resting crate is still in contact and has not bounced
    // or fallen asleep out of the log.
    EXPECT_EQ(calls.back(), "crate CollisionStay ground");
}

TEST_F(Physics2DTest, TriggerEnterStayExitInOrderOnBothSides) {
    Recorder *camRec = nullptr, *secRec = nullptr;
    auto* view = Make<BoxCollider2D>("view", {-5, 0}, &camRec);
    view->SetIsTrigger(true);
    view->SetSize({2, 2});
    Make<CircleCollider2D>("section", {0, 0}, &secRec);  // neither has a body
    Steps(1);
    EXPECT_TRUE(calls.empty());
    view->GetTransform()->SetPosition({-0.5f, 0, 0});  // moved by a script
    // The first step after the move reports Enter and the second Stay. After the next move the
    // first step reports Exit and the second nothing, which gives three pairs of calls.
    Steps(2);
    view->GetTransform()->SetPosition({5, 0, 0});
    Steps(2);
    // Both sides hear of each event before the next one, with the view called first.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"view TriggerEnter section", "section TriggerEnter view",
                                        "view TriggerStay section", "section TriggerStay view",
                                        "view TriggerExit section", "section TriggerExit view"}));
}

TEST_F(Physics2DTest, CollisionExitWhenApartAndNothingForDestroyedColliders) {
    Recorder* rec = nullptr;
    auto* a = Make<BoxCollider2D>("a", {0, 0}, &rec);
    auto* body = a->Owner()->AddComponent<Rigidbody2D>();
    body->SetGravityScale(0);
    // Unit boxes 0.9 apart overlap by 0.1, enough for a contact in the first step.
    auto* b = Make<BoxCollider2D>("b", {0.9f, 0});
    Steps(1);
    a->GetTransform()->SetPosition({-5, 0, 0});
    // There is a single step on each side of the move, so no Stay appears between Enter and Exit.
    Steps(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a CollisionEnter b", "a CollisionExit b"}));
    calls.clear();
    a->GetTransform()->SetPosition({0.9f, 0, 0});
    Steps(1);
    // The two are still touching here. Destroying one side ends the contact silently: the survivor
    // gets no Exit, because there would be no live object to pass to it.
    Object::Destroy(b->Owner());
    Steps(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a CollisionEnter b"}));
}

TEST_F(Physics2DTest, ADestroyInsideAHookIsSafeAndStopsTheOtherSidesCall) {
    // Logs through the base class first, then destroys the object it was called about while the
    // world is still delivering that contact.
    struct Killer : Recorder {
        void OnTriggerEnter2D(Collider2D& other) override {
            Recorder::OnTriggerEnter2D(other);
            Object::Destroy(other.Owner());
        }
    };
    auto* t = Make<BoxCollider2D>("trap", {0, 0});
    t->SetIsTrigger(true);
    auto* k = t->Owner()->AddComponent<Killer>();
    // Make wires up plain Recorders only, so the log of this one is set by hand.
    k->log = &calls;
    Recorder* rec = nullptr;
    Make<BoxCollider2D>("mouse", {0.2f, 0}, &rec);
    Steps(3);
    // The mouse's own Enter would be the second call for this pair. It is dropped because the
    // mouse was destroyed in the first, and no Stay or Exit follows in the later steps.
    EXPECT_EQ(calls, (std::vector<std::string>{"trap TriggerEnter mouse"}));
    // x = 0.4 lies within the area of both boxes, so the query must find the trap and not return
    // the destroyed mouse.
    EXPECT_EQ(world.OverlapPoint({0.4f, 0}), t);
}

TEST_F(Physics2DTest, LayerMatrixStopsContactsAndMasksFilterQueries) {
    auto* a = Make<BoxCollider2D>("a", {0, 0});
    a->SetIsTrigger(true);
    a->Owner()->SetLayer(8);
    Recorder* rec = nullptr;
    auto* b = Make<BoxCollider2D>("b", {0.5f, 0}, &rec);
    b->Owner()->SetLayer(9);
    world.IgnoreLayerCollision(8, 9);
    // Set as (8, 9) and read as (9, 8): the setting belongs to the pair, whatever the order.
    EXPECT_TRUE(world.GetIgnoreLayerCollision(9, 8));
    Steps(2);
    EXPECT_TRUE(calls.empty());
    world.IgnoreLayerCollision(8, 9, false);
    Steps(1);
    // The boxes overlapped the whole time, so allowing the pair again counts as a new contact and
    // starts with Enter. Only b has a recorder.
    EXPECT_EQ(calls, (std::vector<std::string>{"b TriggerEnter a"}));

    EXPECT_EQ(world.OverlapPointAll({0.25f, 0}).size(), 2u);
    // The mask has one bit per layer; bit 9 lets b through and leaves out a on layer 8.
    EXPECT_EQ(world.OverlapPoint({0.25f, 0}, 1 << 9), b);
    world.SetQueriesHitTriggers(false);
    // a is a trigger, so it now drops out of queries even without a mask.
    EXPECT_EQ(world.OverlapPoint({0.25f, 0}), b);
}

TEST_F(Physics2DTest, QueriesSeeObjectsWhereTheyStandNow) {
    auto* poly = Make<PolygonCollider2D>("L", {10, 0});
    // A concave L shape: the notch at (1.5, 1.5) is outside.
    poly->SetPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    // Points are in world space: with the object at x = 10 this is (0.5, 1.5) in the outline,
    // inside the upright arm.
    EXPECT_TRUE(poly->OverlapPoint({10.5f, 1.5f}));
    EXPECT_FALSE(poly->OverlapPoint({11.5f, 1.5f}));
    EXPECT_EQ(world.OverlapPoint({11.5f, 0.5f}), poly);
    poly->GetTransform()->SetPosition({20, 0, 0});  // no step in between
    // The old place must be empty at once; a query that waited for the next step would still find
    // the shape here.
    EXPECT_EQ(world.OverlapPoint({11.5f, 0.5f}), nullptr);
    EXPECT_EQ(world.OverlapArea({19, -1}, {20.2f, 0.2f}), poly);
    // The nearest point of the L is now its corner at (22, 1), a distance of 1, so radius 1.1
    // reaches it and 0.9 does not.
    EXPECT_EQ(world.OverlapCircle({23, 1}, 1.1f), poly);
    EXPECT_EQ(world.OverlapCircle({23, 1}, 0.9f), nullptr);

    auto* circle = Make<CircleCollider2D>("ball", {0, 0});
    circle->SetRadius(1);
    const Vector2 cp = circle->ClosestPoint({3, 0});
    EXPECT_NEAR(cp.x, 1.0f, 1e-3f);
    EXPECT_NEAR(cp.y, 0.0f, 1e-3f);
    EXPECT_EQ(circle->ClosestPoint({0.2f, 0.1f}).x, 0.2f);  // inside: the point itself
    circle->GetTransform()->SetLocalScale({2, 2, 1});
    // The transform's scale of 2 makes the effective radius 2, so 1.8 is inside although the set
    // radius is 1.
    EXPECT_TRUE(circle->OverlapPoint({1.8f, 0}));
    circle->SetEnabled(false);
    // A disabled collider covers nothing, not even its own centre.
    EXPECT_FALSE(circle->OverlapPoint({0, 0}));
}

TEST_F(Physics2DTest, RaycastsFindTheNearestAndAllInOrder) {
    auto* near = Make<BoxCollider2D>("near", {3, 0});
    auto* far = Make<CircleCollider2D>("far", {6, 0});
    auto* edge = Make<EdgeCollider2D>("wall", {9, 0});
    edge->SetPoints({{0, -5}, {0, 5}});
    RaycastHit2D hit = world.Raycast({0, 0}, {1, 0}, INFINITY);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider.Get(), near);
    // The distance runs to the face of the box, 3 - 0.5, and the normal points back against the
    // ray.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // The direction has length 2; the results must still come back nearest first.
    auto all = world.RaycastAll({0, 0}, {2, 0}, 100);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].collider.Get(), far);
    EXPECT_EQ(all[2].collider.Get(), edge);
    EXPECT_FALSE(world.Raycast({0, 0}, {1, 0}, 2.0f));  // too short
    hit = world.Raycast({3, 0}, {0, 1}, 10);            // starts inside
    EXPECT_EQ(hit.collider.Get(), near);
    // A ray that starts inside a collider hits it at once, at distance 0.
    EXPECT_EQ(hit.distance, 0.0f);
}

TEST_F(Physics2DTest, KinematicMovePositionSweepsAndRotationFollowsTheBody) {
    Recorder* rec = nullptr;
    auto* car = Make<BoxCollider2D>("car", {0, 0}, &rec);
    auto* body = car->Owner()->AddComponent<Rigidbody2D>();
    body->SetBodyType(RigidbodyType2D::Kinematic);
    auto* other = Make<BoxCollider2D>("truck", {0, 3});
    other->Owner()->AddComponent<Rigidbody2D>()->SetGravityScale(0);
    // The car's top ends at 2.0, short of the truck's lower side at 2.5, so no contact is expected
    // yet.
    body->MovePosition({0, 1.5f});
    Steps(1);
    EXPECT_NEAR(car->GetTransform()->Position().y, 1.5f, 1e-3f);
    EXPECT_NEAR(body->Velocity().y, 0.0f, 1e-4f);  // the move leaves no velocity behind
    EXPECT_TRUE(calls.empty());
    // Now the top reaches 2.7 and overlaps the truck, so the move of a kinematic body has to
    // report a contact with a dynamic one.
    body->MovePosition({0, 2.2f});
    Steps(2);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "car CollisionEnter truck");
    body->SetAngularVelocity(90);
    // 50 steps of 0.02 s make one second, so 90 degrees per second turns the car by 90.
    Steps(50);
    EXPECT_NEAR(car->GetTransform()->EulerAngles().z, 90.0f, 0.5f);
}

TEST_F(Physics2DTest, BadShapesAndValuesAreRefusedWithALogLine) {
    auto* poly = Make<PolygonCollider2D>("flat", {0, 0});
    poly->SetPoints({{0, 0}, {1, 0}, {2, 0}});  // collinear: no area
    EXPECT_FALSE(poly->OverlapPoint({1, 0}));
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "'flat' refused an outline without area"));
    auto* box = Make<BoxCollider2D>("box", {0, 0});
    box->SetSize({NAN, 1});
    // The default box would cover its own centre, so the check below also shows that a refused
    // size does not leave the earlier box in place.
    box->SetSize({0, 0});
    EXPECT_FALSE(box->OverlapPoint({0, 0}));
    EXPECT_TRUE(log->Contains("refused a box too small"));
    auto* body = box->Owner()->AddComponent<Rigidbody2D>();
    body->SetMass(-1);
    body->MovePosition({NAN, 0});
    // A zero direction gives no line to follow, so the result is no hit, just as an infinite point
    // finds no colliders.
    EXPECT_FALSE(world.Raycast({0, 0}, {0, 0}, 1));
    EXPECT_TRUE(world.OverlapPointAll({INFINITY, 0}).empty());
    box->GetTransform()->SetPosition({NAN, 0, 0});
    // The steps are what make the world read the NaN position; the warning checked below comes
    // from there.
    Steps(2);
    EXPECT_TRUE(log->Contains("mass -1.000000 refused"));
    EXPECT_TRUE(log->Contains("non-finite position"));
    EXPECT_TRUE(std::isnan(box->GetTransform()->Position().x));  // left alone, not spread
    // A NaN time step would reach every moving body, so the whole step is refused and logged.
    world.FixedStep(NAN);
    EXPECT_TRUE(log->Contains("step of nan s refused"));
}

}  // namespace
}  // namespace corvanta::platform::engine
