/*
 * Checks transform hierarchies by building small trees of objects and comparing world and local
 * placement with values worked out by hand. Parents are moved, turned and scaled so that an error
 * in the order of those steps would change the result. Other tests cover lookup by path, sibling
 * order and refused cycles, along with movement in local and world space.
 */
#include "platform/engine/Engine.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;
using corvanta::test::EngineTest;

namespace {

using TransformTest = EngineTest;

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST_F(TransformTest, WorldPlacementFollowsTheParentChain) {
    Transform* parent = SceneObject::Create("parent")->GetTransform();
    Transform* child = SceneObject::Create("child")->GetTransform();
    parent->SetPosition({10, 0, 0});
    parent->SetEulerAngles({0, 90, 0});
    parent->SetLocalScale({2, 2, 2});
    // Passing false keeps the child's local values instead of its world placement.
    child->SetParent(parent, false);
    child->SetLocalPosition({0, 0, 1});
    // Forward of the parent is world right; scale doubles the offset.
    ExpectNear(child->Position(), {12, 0, 0});
    ExpectNear(child->Forward(), {1, 0, 0});
    ExpectNear(parent->InverseTransformPoint(child->Position()), {0, 0, 1});
    ExpectNear(child->LossyScale(), {2, 2, 2});
    ExpectNear(parent->LocalToWorldMatrix().MultiplyPoint(Vector3{0, 0, 1}), {12, 0, 0});
}

TEST_F(TransformTest, ReparentingKeepsOrResetsWorldPlacement) {
    Transform* parent = SceneObject::Create("parent")->GetTransform();
    Transform* a = SceneObject::Create("a")->GetTransform();
    Transform* b = SceneObject::Create("b")->GetTransform();
    parent->SetPosition({5, 5, 0});
    parent->SetEulerAngles({0, 0, 90});
    a->SetPosition({1, 0, 0});
    b->SetPosition({1, 0, 0});
    a->SetParent(parent, true);
    b->SetParent(parent, false);
    ExpectNear(a->Position(), {1, 0, 0});
    ExpectNear(b->LocalPosition(), {1, 0, 0});
    // The 90 degree turn about z takes the local offset (1, 0, 0) to (0, 1, 0), and adding the
    // parent's (5, 5, 0) gives (5, 6, 0).
    ExpectNear(b->Position(), {5, 6, 0});
    EXPECT_EQ(parent->ChildCount(), 2);
    EXPECT_EQ(parent->GetChild(1), b);
    EXPECT_EQ(parent->GetChild(2), nullptr);
    a->SetParent(nullptr, true);
    ExpectNear(a->Position(), {1, 0, 0});
    EXPECT_EQ(parent->ChildCount(), 1);
}

TEST_F(TransformTest, PathsSiblingsAndCycles) {
    Transform* root = SceneObject::Create("root")->GetTransform();
    Transform* mid = SceneObject::Create("mid")->GetTransform();
    Transform* leaf = SceneObject::Create("leaf")->GetTransform();
    Transform* other = SceneObject::Create("other")->GetTransform();
    mid->SetParent(root);
    leaf->SetParent(mid);
    other->SetParent(root);
    EXPECT_EQ(root->Find("mid/leaf"), leaf);
    // A path is followed child by child from the starting transform, so a grandchild is not found
    // by its bare name.
    EXPECT_EQ(root->Find("leaf"), nullptr);
    EXPECT_EQ(SceneObject::Find("/root/mid/leaf"), leaf->Owner());
    EXPECT_EQ(SceneObject::Find("mid/leaf"), leaf->Owner());
    // A leading slash anchors the path at the scene's roots, and mid is a child. Without the
    // slash, the previous lookup found it below root.
    EXPECT_EQ(SceneObject::Find("/mid"), nullptr);
    other->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), other);
    // The children were mid, then other; moving other to the front shifts mid from index 0 to 1.
    EXPECT_EQ(mid->GetSiblingIndex(), 1);
    root->SetParent(leaf);  // would make a cycle: refused
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "below itself"));
    root->DetachChildren();
    EXPECT_EQ(root->ChildCount(), 0);
    // The three roots are root, mid and other. Detaching affects direct children, so leaf stays
    // under mid.
    EXPECT_EQ(engine->ActiveScene().RootCount(), 3);
}

TEST_F(TransformTest, LookAtRotateAndTranslate) {
    Transform* t = SceneObject::Create("t")->GetTransform();
    t->LookAt(Vector3{0, 0, -5});
    ExpectNear(t->Forward(), {0, 0, -1});
    t->SetRotation(Quaternion::Identity());
    t->Rotate({0, 90, 0});
    ExpectNear(t->Forward(), {1, 0, 0});
    t->Translate({0, 0, 2});  // along its own forward
    ExpectNear(t->Position(), {2, 0, 0});
    t->Translate({0, 0, 2}, Space::World);
    ExpectNear(t->Position(), {2, 0, 2});
    t->RotateAround({0, 0, 0}, {0, 1, 0}, 90);
    // A quarter turn about y takes z to x and x to -z, so (2, 0, 2) becomes (2, 0, -2).
    ExpectNear(t->Position(), {2, 0, -2});
    ExpectNear(t->TransformDirection({0, 0, 1}), t->Forward());
}
