// The map manager's switches against real bundles from the packer, and the map classes as the
// scripts reach them.
#include <algorithm>

#include "map/MapFixture.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "sea/SeaMapObj.h"

using namespace corvanta;
using corvanta::test::MapTest;
namespace eng = corvanta::platform::engine;
using Seq = std::vector<std::string>;

namespace {

// Packs two map templates into one bundle. An url such as maps@maps/Land names the bundle before
// the @ and the file without its .prefab.json after it.
class MapMgrTest : public MapTest {
  protected:
    MapMgrTest() {
        Source("maps/Land.prefab.json", R"({"name": "Land", "children": [
            {"name": "Dock", "position": [3, 2, 0]}]})");
        Source("maps/Sea.prefab.json", R"({"name": "Sea", "components": [{"type": "SeaMapObj"}]})");
        Source("bundles.json", R"({"lua": "lua", "bundles": [{"name": "maps",
            "files": ["maps/Land.prefab.json", "maps/Sea.prefab.json"]}]})");
    }
    // Maps are placed as children of the manager's object, so a count of 1 after a change means
    // that the old map has gone.
    int Children() const { return mapObject->GetTransform()->ChildCount(); }
    // Steps until the script has received `event`; answers every event seen on the way.
    Seq Until(const std::string& event) {
        Seq seen;
        StepUntil(
            [&] {
                for (auto& e : Events()) seen.push_back(e);
                return std::find(seen.begin(), seen.end(), event) != seen.end();
            },
            200);
        return seen;
    }
};

}  // namespace

TEST_F(MapMgrTest, ALandMapOpensWithAZoomOutAndReportsEvenWhenItsTemplateFails) {
    BuildMap();
    EXPECT_EQ(MapMgr::inst(), manager);
    // A template missing from its bundle, and a bundle nobody knows.
    for (const char* url : {"maps@maps/Missing", "nowhere@maps/Land"}) {
        // A size that no expectation below asks for, so the later values must come from
        // SetNowMap's own camera setup.
        camera->SetOrthographicSize(9);
        // The script counts maps from 1 and the manager from 0: map 3 is kept and reported as 2.
        // The wished size of 6 would start at 6 - 2 = 4, is raised to 5.5, and then eases to 6.
        manager->SetNowMap(3, 39.02f, 45.06f, url, 5.5f, 15, 5, 16, 6);
        EXPECT_EQ(manager->nowMapIndex, 2);
        // The comparison covers the whole list, so a failed load must be reported exactly like a
        // loaded map, once and with nothing before it.
        EXPECT_EQ(Until("OnSetMapFinished 2 0"), (Seq{"OnSetMapFinished 2 0"})) << url;
        EXPECT_EQ(Children(), 0);
        // Reported after the camera was set up: it starts 2 closer, bounded at 5.5.
        EXPECT_NEAR(camera->OrthographicSize(), 5.5f, 0.05f) << url;
        Step(80);
        EXPECT_FLOAT_EQ(camera->OrthographicSize(), 6) << url;
    }
}

TEST_F(MapMgrTest, MapsReplaceEachOtherAndTheReportCarriesIndexAndKind) {
    BuildMap();
    manager->SetMapToNight(1);  // before any map: still applies to the next one
    manager->SetNowMap(1, 39.02f, 45.06f, "maps@maps/Land", 5.5f, 15, 5, 16, 20);
    EXPECT_EQ(Until("OnSetMapFinished 0 0"), (Seq{"OnSetMapFinished 0 0"}));
    EXPECT_EQ(Children(), 1);
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), 15);  // 20 - 2, lowered to the resting maximum
    // The height comes before the width in the call: 39.02 is the height and 45.06 the width.
    EXPECT_EQ(manager->nowMapConfig.mapWidth, 45.06f);
    EXPECT_EQ(mapCamera->mapHeight, 39.02f);

    manager->LoadSeaMap("maps@maps/Sea", 4);  // no sea camera yet: the map changes, nothing is said
    // A non-null SeaMap shows that the sea template has been placed; the frame after it lets the
    // land map go before the children are counted.
    ASSERT_TRUE(StepUntil([&] { return manager->SeaMap() != nullptr; }, 100));
    Step();
    EXPECT_EQ(manager->nowMapIndex, -1);
    EXPECT_EQ(Children(), 1);
    EXPECT_EQ(Events(), Seq{});
    EXPECT_TRUE(manager->AddStopMovePos(2, 3, "npc1"));
    EXPECT_TRUE(manager->RemoveStopMovePos("npc1"));
    // The name was used for a blocked position and not for an NPC, so there is no NPC to delete.
    EXPECT_FALSE(manager->DelNpcObjToMap("npc1"));

    eng::SceneObject* racing = eng::SceneObject::Create("RacingCamera");
    manager->racingCamera = eng::Handle<eng::Transform>(racing->GetTransform());
    // The object has no camera component and the answer is null, yet the cameras are switched and
    // the report held back so far is sent, with index -1 and kind 2 for the sea.
    EXPECT_EQ(manager->SetRacingMapCamera(), nullptr);
    EXPECT_EQ(Events(), (Seq{"OnSetMapFinished -1 2"}));
    EXPECT_FALSE(cameraObject->ActiveSelf());
    EXPECT_TRUE(racing->ActiveSelf());
}

TEST_F(MapMgrTest, SeaOperationsWithoutASeaMapAnswerFalse) {
    BuildMap();
    EXPECT_FALSE(manager->AddStopMovePos(1, 1, "a"));
    EXPECT_FALSE(manager->RemoveStopMovePos("a"));
    EXPECT_FALSE(manager->AddNpcObjToMap(1, 1, "maps@maps/Land", "a", "A", true));
    // These two return nothing; the test is that they get through without a sea map.
    manager->CleareObstacle();
    manager->ShowRandomEvent(2);
    // The main camera is found by its tag, so taking the tag away is enough to leave the manager
    // without one.
    cameraObject->SetTag("Untagged");  // no main camera: nothing to prepare, nothing reported
    manager->SetNowMap(1, 10, 10, "maps@maps/Land", 5.5f, 15, 5, 16, 6);
    // No event will come, so the wait is for the map itself, which must load without a camera too.
    ASSERT_TRUE(StepUntil([&] { return Children() == 1; }, 200));
    Step();
    EXPECT_EQ(Events(), Seq{});
    manager->LoadRacingMap("maps@Missing", "track");
    Step(10);
    manager->racingCamera = {};
    EXPECT_EQ(manager->SetRacingMapCamera(), nullptr);
    EXPECT_TRUE(log->Contains("SetRacingMapCamera needs racingCamera"));
}

TEST_F(MapMgrTest, ScriptsDriveTheMapAndThePhysics) {
    BuildMap();
    // isMove belongs to the class and not to one camera, so the script sets it back to true after
    // trying it. The tap recogniser is added after the camera's own, which decides who gets the
    // taps below.
    State().DoString(R"(
        MapMgr.inst:SetNowMap(2, 20, 30, "maps@maps/Land", 5.5, 15, 5, 16, 6)
        CameraForMap.isMove = false
        assert(CameraForMap.isMove == false)
        CameraForMap.isMove = true
        local cells = CellMap.New()
        cells:SetCellNum(4, 3)
        cells:CreateCell()
        cells:SetCell(1, 1, 5 + 42 * 256)
        assert(cells:GetCell(1, 1).cityID == 42 and cells:GetCell(9, 9) == nil)
        assert(GestureUiSupport.isTouchOnUI(Vector2.New(1, 1)) == false)
        local tap = Corvanta.TapRecognizer.New()
        assert(tap.state == Corvanta.GestureState.Possible)
        Corvanta.GestureManager.AddRecognizer(tap)
        tap:SetHandler(function(r) events[#events + 1] = "script tap " .. r.kind end)
    )",
                     "test");
    EXPECT_EQ(Until("OnSetMapFinished 1 0"), (Seq{"OnSetMapFinished 1 0"}));
    EXPECT_EQ(mapCamera->mapWidth, 30);
    // The same tap is made twice. While the camera's recognisers are there they take it and the
    // script's stays silent; once they are gone the script's gets it.
    Tap({10, 10});
    EXPECT_EQ(Events(), (Seq{"OnTouch 10,10,0"}));  // the camera's tap came first
    mapCamera->SetEnabled(false);                   // its recognisers go
    Tap({10, 10});
    EXPECT_EQ(Events(), (Seq{"script tap Tap"}));

    // A 2-D contact reaches the script of a bound behaviour on a real Box2D body.
    State().DoString(R"(
        Crate = {}
        Crate.__index = Crate
        function Crate.New(c) return setmetatable({}, c) end
        function Crate:OnCollisionEnter2D(c) events[#events + 1] = "hit " .. c.gameObject.name end
        function Crate:OnTriggerEnter2D(c) events[#events + 1] = "trigger " .. c.sceneObject.name end
        package.loaded["Crate"] = Crate
        local ground = Corvanta.Physics2D.OverlapPoint(Vector2.New(0, -50))
        assert(ground == nil)
    )",
                     "test");
    eng::SceneObject* ground = eng::SceneObject::Create("Ground");
    // The ground's top is at y = -2.5. The crate starts at the origin, inside the camera's trigger
    // box, and falls from there.
    ground->GetTransform()->SetPosition({0, -3, 0});
    ground->AddComponent<eng::BoxCollider2D>()->SetSize({20, 1});
    eng::SceneObject* crate = eng::SceneObject::Create("Crate");
    crate->AddComponent<eng::Rigidbody2D>();
    crate->AddComponent<eng::BoxCollider2D>();
    // The script has no file: the chunk above put it into package.loaded, where it is found by
    // name.
    ASSERT_TRUE(crate->AddComponent<MyLuaBehaviour>()->loadScript("Crate"));
    Events();
    // Waiting for the ground also gathers the earlier entries, among them the trigger contact with
    // the camera's box, which must not have stopped the fall.
    const Seq seen = Until("hit Ground");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "trigger MainCamera"), seen.end());
    // The ray goes down from (0, 5) and must meet the crate before the ground under it. The
    // chunk's return value comes back as the first entry of DoString's result.
    EXPECT_TRUE(State()
                    .DoString(R"(
        Corvanta.Physics2D.queriesHitTriggers = false  -- past the camera's view box
        local hit = Corvanta.Physics2D.Raycast(Vector2.New(0, 5), Vector2.New(0, -1))
        return hit ~= nil and hit.collider.sceneObject.name == "Crate"
    )",
                              "test")
                    .front()
                    .AsBool());
}
