#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Screen.h"
#include "sea/CameraForSea.h"
#include "sea/SeaNpcObj.h"
#include "support/EngineFixture.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
using Cell = eng::Vector2Int;
using eng::SceneObject;
using eng::Vector2;
using eng::Vector3;

// A 15x15 sea (half-extent 8) seen by an orthographic camera 10 units across on a 200x200
// screen: a polygon wall at x = 2 from y = -3 to 3, a box wall over (5, 5)-(6, 6), the ship at
// the origin and one NPC at (-3, 0).
class CameraForSeaTest : public test::EngineTest {
  protected:
    CameraForSeaTest() {
        eng::Screen::SetSize(200, 200);
        SceneObject* root = SceneObject::Create("Sea");
        sea = root->AddComponent<SeaMapObj>();
        sea->mapWidth = sea->mapHeight = 8;
        ship = SceneObject::Create("Ship");
        ship->GetTransform()->SetParent(root->GetTransform());
        sea->player = eng::Handle<eng::Transform>(ship->GetTransform());

        SceneObject* walls = SceneObject::Create("Walls");
        SceneObject* wall = SceneObject::Create("Wall");
        wall->GetTransform()->SetParent(walls->GetTransform());
        wall->AddComponent<eng::PolygonCollider2D>()->SetPoints(
            {{1.6f, -3.4f}, {2.4f, -3.4f}, {2.4f, 3.4f}, {1.6f, 3.4f}});
        SceneObject* rock = SceneObject::Create("Rock");
        rock->GetTransform()->SetParent(walls->GetTransform());
        rock->GetTransform()->SetPosition({5.5f, 5.5f, 0});
        rock->AddComponent<eng::BoxCollider2D>()->SetSize({2, 2});

        SceneObject* npcs = SceneObject::Create("Npcs");
        sea->npc = eng::Handle<eng::Transform>(npcs->GetTransform());
        SceneObject* pirate = SceneObject::Create("Pirate");
        pirate->GetTransform()->SetParent(npcs->GetTransform());
        pirate->GetTransform()->SetPosition({-3, 0, 0});
        pirate->AddComponent<eng::BoxCollider2D>();
        npc = pirate->AddComponent<SeaNpcObj>();
        npc->SetNpcId("pirate");

        SceneObject* cam = SceneObject::Create("SeaCamera");
        cam->GetTransform()->SetPosition({0, 0, -10});
        auto* camera = cam->AddComponent<eng::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(5);
        seaCamera = cam->AddComponent<CameraForSea>();
        seaCamera->seaMapObj = eng::Handle<SeaMapObj>(sea);
        seaCamera->walls = eng::Handle<eng::Transform>(walls->GetTransform());
        seaCamera->showMark = true;
        Step();
    }
    ~CameraForSeaTest() override {
        eng::Screen::SetSize(eng::Screen::kDefaultWidth, eng::Screen::kDefaultHeight);
    }

    // A tap on the world point (x, y) as the camera sees it now.
    void TapAt(float x, float y) {
        const Vector3 cam = seaCamera->GetTransform()->Position();
        const Vector2 px{(x - cam.x + 5) * 20, (y - cam.y + 5) * 20};
        eng::Input::TouchDown(0, px);
        Step();
        eng::Input::TouchUp(0, px);
        Step();
    }
    // Frames until the voyage is over.
    void Sail(int frames = 2000) {
        for (int i = 0; i < frames && !seaCamera->movePathList.empty(); ++i) Step();
    }
    Cell ShipCell() const {
        const Vector3 p = ship->GetTransform()->Position();
        return CameraForSea::getintPos(p.x, p.y);
    }

    SeaMapObj* sea = nullptr;
    SceneObject* ship = nullptr;
    SeaNpcObj* npc = nullptr;
    CameraForSea* seaCamera = nullptr;
};

TEST_F(CameraForSeaTest, WallsBecomeObstaclesAndAVoyageSailsRoundThem) {
    std::vector<Cell> expected;
    for (int y = -3; y <= 3; ++y) expected.push_back({2, y});
    expected.push_back({5, 5});  // a box marks only its first cell in scan order
    EXPECT_EQ(sea->Obstacles(), expected);

    TapAt(4.2f, 0.5f);
    ASSERT_FALSE(seaCamera->movePathList.empty());
    EXPECT_EQ(seaCamera->movePathList.front(), (Cell{4, 0}));
    EXPECT_EQ(seaCamera->movePathList.back(), (Cell{0, 0}));
    const std::vector<Cell> path = seaCamera->movePathList;
    for (Cell c : path) EXPECT_FALSE(c.x == 2 && c.y >= -3 && c.y <= 3) << c.x << "," << c.y;
    Sail();
    EXPECT_TRUE(seaCamera->movePathList.empty());
    EXPECT_EQ(ShipCell(), (Cell{4, 0}));
    // The camera follows the ship but keeps its view inside the sea: x + 5 <= 8.
    EXPECT_FLOAT_EQ(seaCamera->GetTransform()->Position().x, 3.0f);
    EXPECT_FLOAT_EQ(seaCamera->GetTransform()->Position().z, -10.0f);
}

TEST_F(CameraForSeaTest, AStopPositionOnTheWayStopsTheShipThere) {
    TapAt(-1.5f, 5.5f);  // (-1, 5): the diagonal way up passes (-1, 1)... (0, 1) first
    ASSERT_GE(seaCamera->movePathList.size(), 3u);
    const Cell stop = seaCamera->movePathList[seaCamera->movePathList.size() - 3];
    ASSERT_TRUE(sea->AddStopMovePos(stop.x, stop.y, "merchant"));
    Sail();
    EXPECT_EQ(ShipCell(), stop);
    for (int i = 0; i < 50; ++i) Step();
    EXPECT_EQ(ShipCell(), stop);                         // it stays there
    EXPECT_FALSE(sea->CheckPos(stop.x, stop.y, false));  // the stop was consumed
}

TEST_F(CameraForSeaTest, TapsOnAnNpcOrAnUnreachableCellStartNoVoyage) {
    TapAt(-3.1f, 0.2f);  // on the NPC's box
    EXPECT_TRUE(seaCamera->movePathList.empty());
    EXPECT_FLOAT_EQ(npc->checkPoint.x, -3.1f);
    EXPECT_FALSE(npc->CheckPos(0.0f, 0.0f));

    TapAt(4.2f, 0.5f);
    const std::vector<Cell> voyage = seaCamera->movePathList;
    ASSERT_FALSE(voyage.empty());
    TapAt(2.2f, 0.5f);  // a wall cell: the search fails and the voyage goes on
    EXPECT_EQ(seaCamera->movePathList, voyage);
    EXPECT_EQ(seaCamera->endPos, (Cell{2, 0}));
    Sail();
    EXPECT_EQ(ShipCell(), (Cell{4, 0}));

    TapAt(4.3f, 0.3f);  // the ship's own cell: a voyage of one cell that ends at once
    Sail();
    EXPECT_EQ(ShipCell(), (Cell{4, 0}));
}

}  // namespace
}  // namespace corvanta
