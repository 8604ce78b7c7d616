/*
 * Casts rays at a ball at the origin and a wider panel behind it, and checks which collider is
 * hit, where, and how filters narrow the result. Rays come from screen points through the camera
 * or are given directly. The steps share one scene and run in order: the ball changes layer and is
 * then switched off, which the later counts rely on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/physics/Physics3D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Screen.h"
#include "support/EngineFixture.h"

namespace corvanta::platform::engine {
namespace {

class Physics3DTest : public test::EngineTest {};

TEST_F(Physics3DTest, CameraRayHitsTheNearestShapeUnderTheScreenPoint) {
    Screen::SetSize(200, 100);
    auto* cam = SceneObject::Create("cam");
    cam->GetTransform()->SetPosition({0, 0, -10});  // looking along +z
    auto* camera = cam->AddComponent<Camera>();
    auto* panel = SceneObject::Create("panel");
    panel->GetTransform()->SetPosition({0, 0, 5});
    panel->GetTransform()->SetLocalScale({4, 4, 1});
    panel->AddComponent<BoxCollider>();
    auto* ball = SceneObject::Create("ball");
    ball->AddComponent<SphereCollider>()->SetRadius(1);

    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho);
        camera->SetOrthographic(ortho);
        RaycastHit hit;
        ASSERT_TRUE(Physics3D::Raycast(Physics3D::ScreenPointToRay(*camera, {100, 50, 0}), hit));
        EXPECT_EQ(hit.collider->Owner(), ball);
        EXPECT_NEAR(hit.point.z, -1.0f, 1e-4f);
        EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    }
    // Off-centre the ball is missed and the (scaled) panel is hit on its near face.
    camera->SetOrthographic(true);
    // Ten world units now span the 100 pixels of height, so 15 pixels off centre is x = 1.5,
    // outside the ball's radius of 1.
    camera->SetOrthographicSize(5);
    RaycastHit hit;
    ASSERT_TRUE(Physics3D::Raycast(Physics3D::ScreenPointToRay(*camera, {115, 50, 0}), hit));
    EXPECT_EQ(hit.collider->Owner(), panel);  // world x = 1.5, inside the 4-wide panel
    // The near face is at 5 - 0.5 = 4.5, 14.5 from the camera, and the ray starts on the near
    // plane.
    EXPECT_NEAR(hit.distance, 14.5f - camera->NearClipPlane(), 1e-4f);
    EXPECT_EQ(Physics3D::RaycastAll(Ray({1.5f, 0, -10}, {0, 0, 1})).size(), 1u);
    EXPECT_EQ(Physics3D::RaycastAll(Ray({0, 0, -10}, {0, 0, 1})).size(), 2u);

    ball->SetLayer(3);
    EXPECT_EQ(Physics3D::RaycastAll(Ray({0, 0, -10}, {0, 0, 1}), 100, ~(1 << 3)).size(), 1u);
    // The ball's surface is 9 units from the ray's origin, beyond the limit of 8.
    EXPECT_FALSE(Physics3D::Raycast(Ray({0, 0, -10}, {0, 0, 1}), hit, 8.0f, 1 << 3));
    ball->SetActive(false);
    EXPECT_EQ(Physics3D::RaycastAll(Ray({0, 0, -10}, {0, 0, 1})).size(), 1u);
    EXPECT_TRUE(Physics3D::RaycastAll(Ray({NAN, 0, 0}, {0, 0, 1})).empty());
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "refused"));
}

}  // namespace
}  // namespace corvanta::platform::engine
