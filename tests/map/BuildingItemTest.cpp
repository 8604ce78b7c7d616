// Buildings of stacked pieces: floors kept by level, day/night drawing order, outlines chosen by
// ResetPolygon, and hit tests against real polygon and box colliders.
#include "map/BuildingItem.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "support/EngineFixture.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
using V3 = eng::Vector3;

namespace {

// Puts an orthographic camera in front of the origin and an item on an otherwise empty building.
// Tests hang pieces under that building and use Screen to turn world points into the screen
// positions that the hit tests take.
class BuildingItemTest : public test::EngineTest {
  protected:
    BuildingItemTest() {
        eng::SceneObject* cam = eng::SceneObject::Create("MainCamera");
        cam->SetTag("MainCamera");
        cam->GetTransform()->SetPosition(V3{0, 0, -10});
        camera = cam->AddComponent<eng::Camera>();
        camera->SetOrthographic(true);
        // Half the height of the view: y runs from -6 to 6, so the points tested below are all in
        // sight.
        camera->SetOrthographicSize(6);
        building = eng::SceneObject::Create("building");
        item = building->AddComponent<BuildingItem>();
    }
    eng::SceneObject* Piece(const std::string& name, eng::SceneObject* parent = nullptr) {
        eng::SceneObject* o = eng::SceneObject::Create(name);
        o->GetTransform()->SetParent((parent ? parent : building)->GetTransform(), false);
        return o;
    }
    V3 Screen(float x, float y) const { return camera->WorldToScreenPoint(V3{x, y, 0}); }

    eng::Camera* camera = nullptr;
    eng::SceneObject* building = nullptr;
    BuildingItem* item = nullptr;
};

}  // namespace

// Level 3 must keep middle2 and middle3 out of the seven middle pieces and drop middle4 to
// middle8. The children are read only after the steps, and joining their names checks their order
// as well as their presence.
TEST_F(BuildingItemTest, ALevelSetBeforeStartKeepsItsFloorsAndLowersTheRoof) {
    item->building_bottom = Piece("bottom");
    for (int i = 2; i <= 8; ++i) Piece("middle" + std::to_string(i));
    eng::SceneObject* roof = Piece("roof");
    roof->GetTransform()->SetLocalPosition(V3{0, 2, 0});
    item->building_roof = roof;
    item->SetShopLv(3);
    Step(2);
    std::string floors;
    for (eng::Transform* c : building->GetTransform()->Children())
        floors += c->Owner()->Name() + " ";
    EXPECT_EQ(floors, "bottom middle2 middle3 roof ");
    // The roof starts at 2 and must end at 1.25.
    EXPECT_NEAR(roof->GetTransform()->LocalPosition().y, 2 - 0.75f, 1e-5f);
    // A level above the tallest floor is held at 8, the number of the last middle piece made
    // above.
    item->SetShopLv(12);
    EXPECT_EQ(item->middleNum, 8);
}

// With both pieces present the smaller order wins: 100000 and 7 give 7. A piece on its own keeps
// its order up to the cap: 5 stays 5, 200000 becomes 99999.
TEST_F(BuildingItemTest, DayAndNightShareTheLowerDrawingOrderCappedAt99999) {
    struct Case {
        bool day, night;
        int dayOrder, nightOrder;
        int expected;
    };
    // The 0 given for an absent piece is never set on a renderer. Were a missing piece counted as
    // order 0, the last two cases would fail.
    for (const Case& c : {Case{true, true, 100000, 7, 7}, Case{true, false, 5, 0, 5},
                          Case{false, true, 0, 200000, 99999}}) {
        // A new item for each case, so no piece carries over from the one before.
        BuildingItem* b = eng::SceneObject::Create("b")->AddComponent<BuildingItem>();
        eng::SpriteRenderer *day = nullptr, *night = nullptr;
        if (c.day) {
            eng::SceneObject* o = eng::SceneObject::Create("day");
            day = o->AddComponent<eng::SpriteRenderer>();
            day->SetSortingOrder(c.dayOrder);
            b->dayObj = o;
        }
        if (c.night) {
            eng::SceneObject* o = eng::SceneObject::Create("night");
            night = o->AddComponent<eng::SpriteRenderer>();
            night->SetSortingOrder(c.nightOrder);
            b->nightObj = o;
        }
        b->SetBuildToNight(true);
        if (day) {
            // The order is expected on the day piece even though the switch to night has made it
            // inactive.
            EXPECT_EQ(day->SortingOrder(), c.expected);
            EXPECT_FALSE(day->Owner()->ActiveSelf());
        }
        if (night) {
            EXPECT_EQ(night->SortingOrder(), c.expected);
            EXPECT_TRUE(night->Owner()->ActiveSelf());
        }
    }
}

TEST_F(BuildingItemTest, HitTestsUseTheOutlineThenAnActiveEnabledBoxAndResetPolygonPicksOne) {
    eng::SceneObject* shop = Piece("shop");
    // A triangle around the origin that ends at x = 1, so the point at 2.5 can be hit only through
    // the box, which reaches x = 3.
    shop->AddComponent<eng::PolygonCollider2D>()->SetPoints({{-1, -1}, {1, -1}, {0, 1}});
    auto* boxCollider = shop->AddComponent<eng::BoxCollider2D>();
    boxCollider->SetSize(eng::Vector2{6, 1});
    item->shopBuilding = shop;
    Step(2);
    EXPECT_TRUE(item->Isclick(Screen(0, 0)));
    EXPECT_TRUE(item->Isclick(Screen(2.5f, 0)));  // outside the outline, inside the box
    EXPECT_TRUE(item->IsClickBox(Screen(2.5f, 0)));
    // Nothing but the box changes here, so the miss that follows shows that the earlier hit came
    // from it.
    boxCollider->SetEnabled(false);
    EXPECT_FALSE(item->Isclick(Screen(2.5f, 0)));
    EXPECT_FALSE(item->Isclick(Screen(0, 4)));

    std::vector<eng::SceneObject*> outlines;
    for (int i = 0; i < 3; ++i) {
        outlines.push_back(Piece("outline" + std::to_string(i)));
        item->buildingPolygon.emplace_back(outlines.back());
    }
    // Only the middle outline gets a collider, placed away from the shop's shapes, so a hit at (4,
    // 3.5) proves that this outline is in use.
    outlines[1]->AddComponent<eng::PolygonCollider2D>()->SetPoints({{3, 3}, {5, 3}, {4, 5}});
    Step();
    item->ResetPolygon(1);
    EXPECT_FALSE(outlines[0]->ActiveSelf());
    EXPECT_TRUE(outlines[1]->ActiveSelf());
    // The last outline is expected to stay active after both calls, though neither index picks it.
    // Code that switches off each unpicked outline would fail here.
    EXPECT_TRUE(outlines[2]->ActiveSelf());
    EXPECT_TRUE(item->Isclick(Screen(4, 3.5f)));
    item->ResetPolygon(5);  // beyond the list: back to the shop's outline
    EXPECT_FALSE(outlines[1]->ActiveSelf());
    EXPECT_TRUE(outlines[2]->ActiveSelf());
    EXPECT_TRUE(item->Isclick(Screen(0, 0)));
}
