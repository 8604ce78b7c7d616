// Map items shown as UI buttons on a panel, map sections on the UI layer, panel outlines and the
// pointer diagnostic: hit tests against real polygon and box colliders, touches through the real
// input and UI stage, press animations on the toolkit's tweener.
#include <algorithm>
#include <memory>

#include "boot/HostLuaClasses.h"
#include "map/MapItems.h"
#include "map/RescueScene.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Physics3D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UiFixture.h"
#include "platform/ui/UiWidgets.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
namespace ui = corvanta::platform::ui;
using V2 = eng::Vector2;
using V3 = eng::Vector3;

namespace {

// A pin button of 8 x 6 UI pixels, and a card whose child "n0" is a titled button.
const char* kPackage = R"({
  "name": "Pins",
  "items": [
    {"name": "atlas0", "type": "atlas", "file": "atlas0.png"},
    {"name": "red", "type": "image", "atlas": "atlas0", "rect": [0, 0, 2, 2]},
    {"name": "blue", "type": "image", "atlas": "atlas0", "rect": [0, 2, 2, 2]},
    {"name": "Pin", "kind": "button", "width": 8, "height": 6,
     "children": [
       {"type": "image", "name": "up", "src": "blue", "width": 8, "height": 6},
       {"type": "image", "name": "down", "src": "red", "width": 8, "height": 6}]},
    {"name": "Card", "width": 20, "height": 10,
     "children": [
       {"type": "button", "name": "n0", "width": 20, "height": 10, "children": [
         {"type": "text", "name": "title", "text": "Customs House", "fontSize": 8}]}]}
  ]
})";

// A 64 x 48 screen seen by an orthographic main camera of size 6 at z = -10: 16 x 12 world units.
class MapItemsTest : public test::UiTest {
  protected:
    // The package is added before any panel exists, so the panels made by Item find it at once. A
    // constructor cannot hold an ASSERT, hence EXPECT.
    MapItemsTest() {
        EXPECT_TRUE(ui::UiPackage::AddPackage(WritePackage(dir, kPackage)));
        eng::SceneObject* cam = eng::SceneObject::Create("MainCamera");
        cam->SetTag("MainCamera");
        cam->GetTransform()->SetPosition(V3{0, 0, -10});
        camera = cam->AddComponent<eng::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(6);
    }
    // With 64 pixels across 16 units, one unit is 4 pixels: world (2, 1) is 8 right and 4 up from
    // the middle, screen (40, 28). Screen y grows upward.
    V3 Screen(float x, float y) const { return camera->WorldToScreenPoint(V3{x, y, 0}); }
    static eng::SceneObject* Child(eng::SceneObject* parent, const std::string& name) {
        eng::SceneObject* o = eng::SceneObject::Create(name);
        // With false the child keeps its local pose, so it sits on its parent wherever that is and
        // takes on its scale.
        o->GetTransform()->SetParent(parent->GetTransform(), false);
        return o;
    }
    // A map item at (x, y) with a square outline of side 2 and a pin button on its panel.
    mapItem* Item(const std::string& name, float x, float y, bool withPanel = true) {
        eng::SceneObject* o = eng::SceneObject::Create(name);
        o->GetTransform()->SetPosition(V3{x, y, 0});
        o->AddComponent<eng::PolygonCollider2D>()->SetPoints({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
        // The child has to be called UIPanel, the name a later test looks it up by. With withPanel
        // false the item has an outline but no button, and getComponent answers null.
        if (withPanel) {
            auto* panel = Child(o, "UIPanel")->AddComponent<ui::UIPanel>();
            panel->packageName = "Pins";
            panel->componentName = "Pin";
        }
        return o->AddComponent<mapItem>();
    }

    test::TempDir dir;
    eng::Camera* camera = nullptr;
};

}  // namespace

TEST_F(MapItemsTest, AMapItemsButtonSitsOverItsObjectTakesTheTapAndItsOutlineAnswersIsclick) {
    mapItem* item = Item("market", 2, 1);
    // The button is made by the panel while frames run, so getComponent is asked only after
    // stepping.
    Step(2);
    ui::UiButton* button = item->getComponent();
    ASSERT_NE(button, nullptr);
    // With a button the scale comes out with z = 0; the item without a panel in the next test has
    // (1, 1, 1).
    EXPECT_EQ(item->initScale, (V3{1, 1, 0}));
    ASSERT_TRUE(button->OnStage());

    // The button is centred on the object's screen point, and a real touch there clicks it.
    const V3 s = Screen(2, 1);
    // (4, 3) is the middle of the 8 x 6 button in its own coordinates, brought to the stage for
    // the comparison.
    const V2 centre = button->LocalToGlobal(V2{4, 3});
    // Stage y grows downward and screen y upward, so both points are compared on the stage: screen
    // (40, 28) is stage (40, 20).
    const V2 expected = stage().ScreenToStage(V2{s.x, s.y});
    EXPECT_NEAR(centre.x, expected.x, 0.01f);
    EXPECT_NEAR(centre.y, expected.y, 0.01f);
    int clicks = 0;
    button->OnClick([&](ui::UiEvent&) { ++clicks; });
    eng::Input::TouchDown(0, V2{s.x, s.y});
    Step();
    eng::Input::TouchUp(0, V2{s.x, s.y});
    Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(stage().IsTouchOnUI(V2{s.x, s.y}));

    // Isclick goes through the outline, not the button.
    EXPECT_TRUE(item->Isclick(Screen(2.9f, 0.1f)));
    EXPECT_NEAR(item->checkPoint.x, 2.9f, 1e-3f);
    // The square around (2, 1) ends at x = 3, so 3.5 misses it.
    EXPECT_FALSE(item->Isclick(Screen(3.5f, 1)));
    auto* wide = item->Owner()->AddComponent<eng::PolygonCollider2D>();
    wide->SetPoints({{-3, -1}, {3, -1}, {0, 2}});
    // The object now carries two polygons, and the handle decides which one Isclick asks. In the
    // world the triangle's lower edge runs from (-1, 0) to (5, 0), so (3.5, 0) counts as a hit
    // although the square ends at 3.
    item->polygon = eng::Handle<eng::PolygonCollider2D>(wide);
    Step();
    EXPECT_TRUE(item->Isclick(Screen(3.5f, 0)));

    // The button follows its object.
    item->GetTransform()->SetPosition(V3{-3, -2, 0});
    Step();
    const V3 moved = Screen(-3, -2);
    const V2 now = button->LocalToGlobal(V2{4, 3});
    EXPECT_NEAR(now.x, stage().ScreenToStage(V2{moved.x, moved.y}).x, 0.01f);
    EXPECT_NEAR(now.y, stage().ScreenToStage(V2{moved.x, moved.y}).y, 0.01f);
}

TEST_F(MapItemsTest, PressAnimationsScaleTheButtonAndPanelsKeepTheirSortingOrder) {
    mapItem* a = Item("a", -2, 0);
    mapItem* b = Item("b", 2, 0);
    Step(2);
    ui::UiButton* button = a->getComponent();
    ASSERT_NE(button, nullptr);

    a->DoClickAni();
    // The click animation goes down and comes back, so its low point has to be caught by looking
    // at the scale after each frame. Starting from 1, the resting scale, a button that never
    // shrinks would leave 1 and fail.
    float lowest = 1;
    for (int i = 0; i < 12; ++i) {
        Step();
        lowest = std::min(lowest, button->ScaleX());
    }
    EXPECT_NEAR(lowest, 0.8f, 1e-4f);
    EXPECT_FLOAT_EQ(button->ScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(button->ScaleY(), 1.0f);
    // Unlike the click animation this one stays down: well after its 0.05 s the scale is still
    // 0.8.
    ui::UiTweenerPtr down = a->DoDownAni();
    ASSERT_TRUE(down);
    EXPECT_FLOAT_EQ(down->Duration(), 0.05f);
    Step(5);
    EXPECT_FLOAT_EQ(button->ScaleY(), 0.8f);

    // A higher order draws above; equal orders keep the order they came in.
    ui::UiComponent& layer = stage().Layer(ui::UIPanel::kStageLayer);
    // A child with a higher index in the layer is drawn later and so lies above; the index stands
    // for the drawing order.
    auto index = [&](mapItem* m) { return layer.GetChildIndex(m->getComponent()); };
    EXPECT_LT(index(a), index(b));
    // The layer starts as a, b. With a at 9 it becomes b, a; when b gets 9 too, it goes behind the
    // equal a in the list, giving a, b.
    a->setSortingOrder(9);
    EXPECT_EQ(a->GetSortingOrder(), 9);
    EXPECT_GT(index(a), index(b));
    b->setSortingOrder(9);
    EXPECT_GT(index(b), index(a));

    // Without a panel there is no button and nothing to animate.
    mapItem* bare = Item("bare", 0, 4, false);
    Step(2);
    EXPECT_EQ(bare->getComponent(), nullptr);
    EXPECT_EQ(bare->initScale, (V3{1, 1, 1}));
    EXPECT_EQ(bare->DoDownAni(), nullptr);
    // The calls on an item without a panel must do nothing, and the order set here is not kept: it
    // reads back as 0.
    bare->DoClickAni();
    bare->setSortingOrder(3);
    EXPECT_EQ(bare->GetSortingOrder(), 0);

    // A destroyed item takes its button off the stage.
    std::shared_ptr<ui::UiObject> held = button->shared_from_this();
    eng::Object::Destroy(a->Owner());
    Step();
    EXPECT_TRUE(held->Disposed());
    EXPECT_FALSE(held->OnStage());
}

TEST_F(MapItemsTest, APanelWithoutItsPackageWaitsForItAndAMissingComponentIsLoggedOnce) {
    mapItem* item = Item("late", 0, 0);
    auto* panel = item->GetTransform()->Find("UIPanel")->Owner()->GetComponent<ui::UIPanel>();
    // The name is changed before the first frame, so the panel asks for Later from the start,
    // while the fixture has added only Pins.
    panel->packageName = "Later";
    Step(3);
    EXPECT_EQ(panel->ui(), nullptr);
    EXPECT_TRUE(log->Contains("waits for the UI package Later"));
    test::TempDir later;
    std::string json = kPackage;
    // The same package under another name: the 6 characters replaced are Pins with its two quotes.
    // It is written to a directory of its own, apart from the files of Pins.
    json.replace(json.find("\"Pins\""), 6, "\"Later\"");
    ASSERT_TRUE(ui::UiPackage::AddPackage(WritePackage(later, json)));
    // Nobody tells the panel that the package has come; it must notice by itself within one frame.
    Step();
    EXPECT_NE(panel->ui(), nullptr);
    EXPECT_NE(item->getComponent(), nullptr);

    // Taking the built component away makes the panel build again, now with a component name the
    // package does not have.
    panel->SetUI(nullptr);
    panel->componentName = "Nothing";
    log->Clear();
    Step(5);
    EXPECT_EQ(panel->ui(), nullptr);
    const auto errors = log->Messages(eng::LogLevel::Error);
    // Five frames ran since the log was cleared; a panel that logged on each failed try would give
    // more than one message.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& m) {
                                return m.find("no component Later/Nothing") != std::string::npos;
                            }),
              1);
}

TEST_F(MapItemsTest, SectionsAreHitThroughTheStageCameraAndAnimateTheirScaleAndAlpha) {
    // The stage camera sees stage point (x, y) at world (x, -y); stage and screen are 64 x 48.
    eng::SceneObject* section = eng::SceneObject::Create("section");
    section->GetTransform()->SetPosition(V3{32, -24, 0});
    section->GetTransform()->SetLocalScale(V3{2, 2, 1});
    eng::SceneObject* outline = Child(section, "outline");
    // The section's scale of 2 doubles the outline: in the world its corners are (28, -28), (36,
    // -28) and (32, -20).
    outline->AddComponent<eng::PolygonCollider2D>()->SetPoints({{-2, -2}, {2, -2}, {0, 2}});
    eng::SceneObject* hidden = Child(section, "hidden");
    // Doubled and moved, this triangle has its corners at (48, -8), (56, -8) and (52, 0), clear of
    // the first one.
    hidden->AddComponent<eng::PolygonCollider2D>()->SetPoints({{8, 8}, {12, 8}, {10, 12}});
    hidden->SetActive(false);
    auto* sprite = outline->AddComponent<eng::SpriteRenderer>();
    auto material = sprite->GetMaterial();
    material->SetMainColor(eng::Color{1, 1, 1, 0.2f});
    auto* sec = section->AddComponent<SecMgr>();
    Step(2);
    EXPECT_EQ(sec->initScale, (V3{2, 2, 1}));

    // Screen (32, 24) is stage (32, 24), the section's origin; y = 48 - stage y.
    EXPECT_TRUE(sec->Isclick(V3{32, 24, 0}));
    EXPECT_NEAR(sec->checkPoint.y, -24, 1e-3f);
    // Screen y 34 is stage y 14 and world y -14, above the outline's tip at -20.
    EXPECT_FALSE(sec->Isclick(V3{32, 34, 0}));            // 10 px above: outside the outline
    // Screen (52, 44) is world (52, -4), inside the second triangle; only its being inactive makes
    // this a miss.
    EXPECT_FALSE(sec->Isclick(V3{32 + 20, 24 + 20, 0}));  // the inactive outline's place

    // The returned tween covers the way down and back. The low point is 0.8 of the section's own
    // scale, 2 * 0.8 = 1.6, not 0.8 itself, and the end is again the scale kept in initScale.
    ui::UiTweenerPtr whole = sec->DoClickAni();
    ASSERT_TRUE(whole);
    EXPECT_FLOAT_EQ(whole->Duration(), 0.1f);
    float lowest = 2;
    for (int i = 0; i < 10; ++i) {
        Step();
        lowest = std::min(lowest, section->GetTransform()->LocalScale().x);
    }
    EXPECT_NEAR(lowest, 1.6f, 1e-4f);
    EXPECT_EQ(section->GetTransform()->LocalScale(), (V3{2, 2, 1}));
    EXPECT_TRUE(whole->Completed());

    // Alpha starts at the 0.2 set above. After 10 frames it must be on its way, between 0.2 and 1,
    // and after 30 it must rest at exactly 1.
    sec->DoVisibleAni(1.7f, 0.5f);
    Step(10);
    EXPECT_LT(material->GetMainColor().a, 1.0f);
    EXPECT_GT(material->GetMainColor().a, 0.2f);
    Step(20);
    EXPECT_FLOAT_EQ(material->GetMainColor().a, 1.0f);
    sec->SetColor("#FF0000");
    EXPECT_EQ(material->GetMainColor(), (eng::Color{1, 0, 0, 1}));

    // The stage makes its camera again on the next frame; until then there is none.
    eng::Object::DestroyImmediate(stage().CameraObject());
    EXPECT_FALSE(sec->Isclick(V3{32, 24, 0}));
}

TEST_F(MapItemsTest, PanelOutlinesAnswerByPolygonThenBox) {
    struct Case {
        bool polygon, box;
        V2 at;
        bool hit;
    };
    // The triangle reaches x = 1 at most and the box x = 3, so (2.5, 0) lies in the box alone. The
    // second case shows that a miss on the polygon still goes on to the box, and the last that an
    // object without colliders is not hit.
    const Case cases[] = {
        {true, true, {0, 0}, true},      {true, true, {2.5f, 0}, true},
        {true, false, {2.5f, 0}, false}, {false, true, {2.5f, 0}, true},
        {false, false, {0, 0}, false},
    };
    for (const Case& c : cases) {
        eng::SceneObject* o = eng::SceneObject::Create("panel");
        if (c.polygon)
            o->AddComponent<eng::PolygonCollider2D>()->SetPoints({{-1, -1}, {1, -1}, {0, 1}});
        if (c.box) o->AddComponent<eng::BoxCollider2D>()->SetSize(V2{6, 1});
        auto* click = o->AddComponent<UIPanelClickMgr>();
        Step();
        EXPECT_EQ(click->Isclick(Screen(c.at.x, c.at.y)), c.hit)
            << c.polygon << c.box << " at " << c.at.x;
        // The object goes before the next case, so its colliders cannot answer for the following
        // one at the same place.
        eng::Object::Destroy(o);
        Step();
    }
}

TEST_F(MapItemsTest, AReleasedPointerOverAColliderNamesThePanelsButton) {
    eng::SceneObject* house = eng::SceneObject::Create("house");
    // The collider is on the house and the panel on its child, so the pointer's hit has to lead
    // from the object that was struck down to the panel below it.
    house->AddComponent<eng::BoxCollider>()->SetSize(V3{2, 2, 2});
    auto* panel = Child(house, "UIPanel")->AddComponent<ui::UIPanel>();
    panel->packageName = "Pins";
    panel->componentName = "Card";
    auto* ray = eng::SceneObject::Create("diagnostics")->AddComponent<MainRay>();
    Step();
    const V3 s = Screen(0.5f, 0.5f);
    eng::Input::SetPointerPosition(V2{s.x, s.y});
    eng::Input::PointerButtonDown(0);
    Step();
    EXPECT_EQ(ray->lastTitle, "");  // pressed, not yet released
    eng::Input::PointerButtonUp(0);
    Step();
    EXPECT_EQ(ray->lastTitle, "Customs House");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Customs House"));

    // Released over nothing: nothing more is written.
    ray->lastTitle.clear();
    // (6, 5) is still on the screen, which reaches 8 and 6 units from the middle, but off the box,
    // which ends at 1.
    const V3 away = Screen(6, 5);
    eng::Input::SetPointerPosition(V2{away.x, away.y});
    eng::Input::PointerButtonDown(0);
    Step();
    eng::Input::PointerButtonUp(0);
    Step();
    EXPECT_EQ(ray->lastTitle, "");
}

TEST_F(MapItemsTest, TheScriptsReachItemsSectionsPanelsAndTheRescueSceneByTheirNames) {
    mapItem* item = Item("market", 2, 1);
    eng::SceneObject* section = eng::SceneObject::Create("section");
    section->AddComponent<SecMgr>();
    auto* copter = eng::SceneObject::Create("copter")->AddComponent<CopterMgr>();
    // Key 1 here is index 2 in the script, whose lists count from 1. The flight sum is then 2.5 +
    // 4 + 2 = 8.5.
    copter->configList[1] = flyConfig{V2{3, 4}, 2.5f};
    eng::SceneObject::Create("rescue")->AddComponent<DisasterRescueEffectController>();
    Step(2);
    // A fresh state holding just the registered host classes: the script can reach nothing that
    // this call does not give it.
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    lua.DoString(R"(
        local C = Corvanta
        local item = C.SceneObject.Find("market"):GetComponent("mapItem")
        local button = item:getComponent()
        title = button.typeName
        item:setSortingOrder(4)
        order = item._panel.sortingOrder
        tween = item:DoDownAni().completed == false
        hit = item:Isclick(C.Camera.main:WorldToScreenPoint(item.transform.position))
        local sec = C.SceneObject.Find("section"):GetComponent("SecMgr")
        whole = sec:DoClickAni().completed == false and sec.downScaleRate
        local copter = C.SceneObject.Find("copter"):GetComponent("CopterMgr")
        flight = copter.configList[2].time + copter.configList[2].pos.y + CopterMgr.posNum
        local rescue = C.SceneObject.Find("rescue"):GetComponent("DisasterRescueEffectController")
        rescue:EffectStart(1, 2, true)
        shown = #rescue.curShowObjs
    )");
    EXPECT_EQ(lua.GetGlobal<std::string>("title"), "button");
    EXPECT_EQ(lua.GetGlobal<int>("order"), 4);
    EXPECT_EQ(item->GetSortingOrder(), 4);
    EXPECT_TRUE(lua.GetGlobal<bool>("tween"));
    EXPECT_TRUE(lua.GetGlobal<bool>("hit"));
    // The script's `and` yields downScaleRate only if the tween is still running, otherwise false;
    // reading 0.8 proves both.
    EXPECT_FLOAT_EQ(lua.GetGlobal<float>("whole"), 0.8f);
    EXPECT_FLOAT_EQ(lua.GetGlobal<float>("flight"), 2.5f + 4 + 2);
    EXPECT_EQ(lua.GetGlobal<int>("shown"), 0);  // no section "s_2"
}
