// The map camera driven by touches through the real input and gesture systems, with the events
// the bound script receives.
#include <cmath>

#include "map/MapFixture.h"
#include "platform/engine/system/Screen.h"
#include "platform/ui/UiStage.h"
#include "platform/ui/UiWidgets.h"
#include "touch/GestureUiSupport.h"

using namespace corvanta;
using corvanta::test::MapTest;
namespace eng = corvanta::platform::engine;
using Seq = std::vector<std::string>;

TEST_F(MapTest, TapsAndShortMovesAreTapsLongerMovesArePans) {
    BuildMap();
    Tap({100, 200});
    EXPECT_EQ(Events(), (Seq{"OnTouch 100,200,0"}));

    Drag({300, 300}, {308, 300}, 3);  // within the tap's and below the pan's threshold
    EXPECT_EQ(Events(), (Seq{"OnTouch 308,300,0"}));

    const float x0 = CameraPosition().x;
    Drag({300, 300}, {400, 300}, 20);  // slow: no fling
    EXPECT_EQ(Events(), (Seq{"OnMove", "OnMoveBegin", "OnMove", "OnMoveEnd"}));
    EXPECT_LT(CameraPosition().x, x0);  // the map follows the finger: the camera goes left
    EXPECT_FALSE(mapCamera->bMapMoving);
}

TEST_F(MapTest, LongPressBeginsAndEndsWithoutATap) {
    BuildMap();
    eng::Input::TouchDown(0, {500, 400});
    Step(15);  // 0.3 s: beyond the 0.2 s the long press needs, inside the tap's 0.5 s
    EXPECT_EQ(Events(), (Seq{"OnTouchBegin"}));
    eng::Input::TouchUp(0, {500, 400});
    Step(2);
    EXPECT_EQ(Events(), (Seq{"OnTouchEnd"}));
}

TEST_F(MapTest, APinchBeyondTheExtremitiesIsHeldThereAndEasesBack) {
    BuildMap();
    Pinch({640, 360}, 100, 400, 10);  // fingers apart: zoom in, far past the resting minimum
    EXPECT_EQ(Events(), (Seq{"OnScaleChanged"}));
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), mapCamera->minScaleExtremity);
    Step(20);  // the 0.3 s ease back and the re-clamp after it
    EXPECT_NEAR(camera->OrthographicSize(), mapCamera->minScale, 1e-4);

    Pinch({640, 360}, 400, 40, 10);  // together: out past the maximum
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), mapCamera->maxScaleExtremity);
    Step(20);
    EXPECT_NEAR(camera->OrthographicSize(), mapCamera->maxScale, 1e-4);
}

TEST_F(MapTest, AFlingIsClampedByTheMapBoundsAndEndsWithMoveEnd) {
    BuildMap();
    mapCamera->rate = 20;             // a strong fling, far beyond the map's edge
    Drag({200, 360}, {700, 360}, 5);  // 0.1 s: a flick
    EXPECT_TRUE(mapCamera->bMapMoving);
    Step(40);
    EXPECT_EQ(Events(), (Seq{"OnMove", "OnMoveBegin", "OnMove", "OnMoveEnd"}));
    EXPECT_FALSE(mapCamera->bMapMoving);
    // Half the view is 6 x 1280/720 units wide; the map is 45.06 wide, centred on 0.
    const float minX = -45.06f / 2 + 6.0f * 640 / 360;
    EXPECT_NEAR(CameraPosition().x, minX, 1e-3);
    EXPECT_TRUE(std::isfinite(CameraPosition().y));
    EXPECT_FLOAT_EQ(CameraPosition().z, -10);  // still above the map
}

TEST_F(MapTest, PinchesDuringAFlingAreIgnoredAndPanningCanBeSwitchedOff) {
    BuildMap();
    mapCamera->rate = 20;
    Drag({200, 360}, {700, 360}, 5);
    ASSERT_TRUE(mapCamera->bMapMoving);
    Events();
    Pinch({640, 360}, 100, 300, 5);
    EXPECT_EQ(Events(), Seq{});
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), 6);
    Step(40);
    EXPECT_EQ(Events(), (Seq{"OnMoveEnd"}));

    CameraForMap::isMove = false;
    const eng::Vector3 before = CameraPosition();
    Drag({300, 300}, {500, 300}, 20);
    Tap({10, 20});
    Pinch({640, 360}, 100, 200, 5);
    CameraForMap::isMove = true;
    EXPECT_EQ(Events(), (Seq{"OnTouch 10,20,0", "OnScaleChanged"}));
    EXPECT_FLOAT_EQ(CameraPosition().x, before.x);
}

TEST_F(MapTest, APanDuringAFlingStopsItAndPinchesWorkAgain) {
    BuildMap();
    mapCamera->rate = 20;
    Drag({200, 360}, {700, 360}, 5);
    ASSERT_TRUE(mapCamera->bMapMoving);
    Drag({640, 360}, {600, 360}, 20);  // caught mid-flight, then a slow pan
    EXPECT_FALSE(mapCamera->bMapMoving);
    Events();
    Pinch({640, 360}, 100, 200, 5);
    EXPECT_EQ(Events(), (Seq{"OnScaleChanged"}));
    EXPECT_LT(camera->OrthographicSize(), 6);
}

namespace {

// A UI with one touchable button in the stage's top-left corner (stage y grows downwards)
// and one picture beside it that takes no touches.
class Buttons final : public UiTouchProbe {
  public:
    float StageHeight() const override { return 720; }
    bool HitTouchable(const eng::Vector2& p) const override {
        return p.x < 200 && p.y < 100;  // the picture at 200..400 is not touchable
    }
};

}  // namespace

TEST_F(MapTest, TouchesOnTheUiSendOnlyOnTouchUi) {
    BuildMap();
    const std::shared_ptr<UiTouchProbe> stage = GestureUiSupport::Probe();
    GestureUiSupport::SetProbe(std::make_shared<Buttons>());
    Tap({50, 680});  // screen y from the bottom: stage y 40, on the button
    EXPECT_EQ(Events(), (Seq{"OnTouchUI 50,680,0"}));

    eng::Input::TouchDown(0, {60, 690});  // a long press on the button
    Step(20);
    eng::Input::TouchUp(0, {60, 690});
    Step(2);
    EXPECT_EQ(Events(), (Seq{"OnTouchUI 60,690,0"}));

    Tap({300, 680});  // the picture: the map has it
    EXPECT_EQ(Events(), (Seq{"OnTouch 300,680,0"}));
    GestureUiSupport::SetProbe(stage);
}

TEST_F(MapTest, TheUiToolkitsStageIsTheDefaultProbe) {
    BuildMap();
    auto& stage = platform::ui::UiStage::Instance();
    stage.SetSize(1280, 720);  // one stage pixel per screen pixel
    auto button = std::make_shared<platform::ui::UiButton>();
    button->SetSize(100, 50);
    button->SetPosition(20, 20);  // stage y grows downwards: screen y 650..700
    stage.Layer(0).AddChild(button);
    Tap({60, 680});
    EXPECT_EQ(Events(), (Seq{"OnTouchUI 60,680,0"}));
    Tap({60, 300});
    EXPECT_EQ(Events(), (Seq{"OnTouch 60,300,0"}));
}

TEST_F(MapTest, BadTouchesReachNeitherTheCameraNorTheScripts) {
    BuildMap();
    const eng::Vector3 before = CameraPosition();
    eng::Input::TouchUp(7, {10, 10});  // ends without beginning
    eng::Input::TouchMove(9, {10, 10});
    Step(2);
    eng::Input::TouchDown(0, {NAN, 100});
    Step();
    eng::Input::TouchMove(0, {INFINITY, 100});
    Step();
    eng::Input::TouchUp(0, {NAN, NAN});
    Step(3);
    EXPECT_EQ(Events(), Seq{});
    EXPECT_TRUE(log->Contains("is not finite"));

    // Two fingers on one point: no scale (the first finger still counts as a tap).
    Pinch({640, 360}, 0, 0, 5);
    EXPECT_EQ(Events(), (Seq{"OnTouch 640,360,0"}));
    EXPECT_EQ(CameraPosition(), before);
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), 6);

    // Finger ids in no particular order make one tap each.
    for (int id : {3, 1, 7}) {
        const float x = 100.0f * static_cast<float>(id);
        eng::Input::TouchDown(id, {x, 100});
        Step();
        eng::Input::TouchUp(id, {x, 100});
        Step(2);
    }
    EXPECT_EQ(Events(), (Seq{"OnTouch 300,100,0", "OnTouch 100,100,0", "OnTouch 700,100,0"}));

    dispatcher->dispatcherTouch({NAN, 0, 0});  // straight from a caller: refused
    EXPECT_EQ(Events(), Seq{});
    EXPECT_TRUE(log->Contains("OnTouch refused: the position is not finite"));
}

TEST_F(MapTest, BoundsFollowTheZoomAndPassPositionsThroughWithoutThem) {
    BuildMap();
    const eng::Vector3 far{100, -100, -10};
    EXPECT_EQ(mapCamera->GetSuitablePos(far, 0), far);  // no bounds yet
    const auto bounds = mapCamera->SetBoundaryArray(6);
    ASSERT_TRUE(bounds);
    const float halfW = 6.0f * 640 / 360;
    EXPECT_NEAR((*bounds)[0], -45.06f / 2 + halfW, 1e-4);
    EXPECT_NEAR((*bounds)[3], 39.02f / 2 - 6, 1e-4);
    cameraObject->GetTransform()->SetPosition(far);
    mapCamera->HandleBoundaryAndPosImmediately(6);
    EXPECT_NEAR(CameraPosition().x, 45.06f / 2 - halfW, 1e-4);
    EXPECT_NEAR(CameraPosition().y, -39.02f / 2 + 6, 1e-4);
    EXPECT_FLOAT_EQ(CameraPosition().z, -10);
    EXPECT_FLOAT_EQ(mapCamera->SceneToWorldSize(360, -1), 6);

    mapCamera->OrthographicCameraOptionChanged(false);  // perspective: no bounds at all
    EXPECT_FALSE(mapCamera->SetBoundaryArray(6));
    EXPECT_EQ(mapCamera->GetSuitablePos(far, 3), far);
}

TEST_F(MapTest, TheViewBoxTracksDisasterSectionsNearestFirst) {
    BuildMap();
    auto section = [](const char* name, float x, const char* tag) {
        eng::SceneObject* o = eng::SceneObject::Create(name);
        o->SetTag(tag);
        o->GetTransform()->SetPosition({x, 0, 0});
        o->AddComponent<eng::BoxCollider2D>()->SetSize({4, 4});
        return o;
    };
    section("Far", 8, "DisasterSection");
    section("Near", 2, "DisasterSection");
    section("Road", 0, "Untagged");
    EXPECT_EQ(mapCamera->GetTriggerSection(), "-1");
    Step(2);
    EXPECT_EQ(mapCamera->GetTriggerSection(), "Near");
    ASSERT_EQ(mapCamera->stayingSection.size(), 2u);
    EXPECT_EQ(mapCamera->stayingSection.front().Get()->Name(), "Near");

    cameraObject->GetTransform()->SetPosition({200, 0, -10});  // off the map
    Step(2);
    EXPECT_EQ(mapCamera->GetTriggerSection(), "-1");
}
