// The land map's objects against real bundles from the packer: NPCs created by the scripts with
// their direction models and lights, the map object's day/night through the map manager, the
// home building, the looping background and department areas touched through the real input.
#include <algorithm>
#include <cmath>

#include "boot/LuaHelper.h"
#include "core/AppConst.h"
#include "map/BuildingItem.h"
#include "map/MapFixture.h"
#include "map/MapObjects.h"
#include "map/NpcManager.h"
#include "map/RescueScene.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderComponents.h"
#include "resources/ResourceManager.h"

using namespace corvanta;
using corvanta::test::MapTest;
namespace eng = corvanta::platform::engine;
using Seq = std::vector<std::string>;

namespace {

// The % is the place of the name. Each model has one light tagged CarLight, so an NPC with four
// models has four lights; nightglow carries no tag and is not counted.
const char* kModel = R"({"name": "%", "components": [{"type": "SpriteRenderer"}], "children": [
    {"name": "light", "tag": "CarLight", "components": [{"type": "SpriteRenderer"}]},
    {"name": "nightglow"}]})";

std::string Model(const std::string& name) {
    std::string s = kModel;
    // Works on a copy, so the pattern can be filled in again for the next model.
    s.replace(s.find('%'), 1, name);
    return s;
}

// Writes the bundles for traffic, rescue models, home building and flags before the game boots,
// and builds a land map under the manager. Some models are left out on purpose, so that the tests
// can see what a failed request leaves behind.
class MapObjectsTest : public MapTest {
  protected:
    MapObjectsTest() {
        // The models of "car"; "bus" has none.
        std::string files;
        for (const char* d : {"LU", "LD", "RU", "RD"}) {
            const std::string path = std::string("npc/car_") + d + ".prefab.json";
            Source(path, Model(std::string("car_") + d));
            // Builds the inside of a JSON list: the first path gets no comma, later ones do. The
            // rescue loop below puts a comma before each path without asking, which is right only
            // because this loop has already filled the list.
            files += (files.empty() ? "\"" : ", \"") + path + "\"";
        }
        // Rescue models of manage type 3 for two headings; the others are missing.
        for (const char* d : {"LU", "RD"}) {
            const std::string path = std::string("npc/Dis_3_") + d + ".prefab.json";
            Source(path, Model(std::string("Dis_3_") + d));
            files += ", \"" + path + "\"";
        }
        // Two flag poles and a cloth, as pictures.
        for (const char* name : {"pole_a", "pole_b", "cloth"}) {
            eng::Image picture(4, 4, 0xFF0000FF);
            const auto png = picture.EncodePng();
            // PNG data may hold zero bytes, so the string is built from a range and not from a C
            // string, which would end at the first zero.
            Source(std::string("flags/") + name + ".png", std::string(png.begin(), png.end()));
        }
        Source("maps/Home.prefab.json",
               R"({"name": "Home", "components": [{"type": "HomeBuildingItem"}]})");
        // A flag whose pole, cloth and cloth material are named in its template.
        Source("maps/flagcloth.mat.json", R"({"shader": "Sprites/Default"})");
        // The fields sr and srr point to the children by id, not by name, and mat names an asset
        // of the same bundle. The flag is thus wired when the template is instantiated, with no
        // help from the test.
        Source("maps/Flag.prefab.json", R"({"name": "Flag",
            "components": [{"type": "flagObj", "fields": {"sr": {"ref": "pole"},
                "srr": {"ref": "cloth"}, "mat": {"asset": "flagcloth", "type": "Material"}}}],
            "children": [{"name": "Pole", "id": "pole", "components": [{"type": "SpriteRenderer"}]},
                         {"name": "Cloth", "id": "cloth", "components": [{"type": "SpriteRenderer"}]}]})");
        // The poles are packed as sprites, at 4 pixels to the unit, so a 4 x 4 picture is one unit
        // wide. The cloth has no sprite settings because it is used as a material's texture.
        Source("bundles.json", R"({"lua": "lua", "bundles": [
            {"name": "model/npc/npc", "files": [)" +
                                   files + R"(]},
            {"name": "maps", "files": ["maps/Home.prefab.json", "maps/Flag.prefab.json",
                                       "maps/flagcloth.mat.json"]},
            {"name": "flags", "files": [
                {"path": "flags/pole_a.png", "settings": {"sprite": {"pixelsPerUnit": 4}}},
                {"path": "flags/pole_b.png", "settings": {"sprite": {"pixelsPerUnit": 4, "pivot": [0.1, 0]}}},
                "flags/cloth.png"]}]})");
        // Takes the place of the base fixture's script. The touch handlers exist but write
        // nothing, so Events() holds department area reports alone.
        Source("lua/MapEvents.lua", R"(
            local M = {}
            M.__index = M
            function M.New(cls) return setmetatable({}, cls) end
            function M:OnTouch(p) end
            function M:OnTouchBegin(p) end
            function M:OnTouchEnd(p) end
            function M:OnMoveBegin(p) end
            function M:OnMove(p) end
            function M:OnMoveEnd(p) end
            function M:OnClickDepartmentArea(id) events[#events + 1] = "area " .. id end
            return M)");
    }

    // A land map below the manager with an NpcManager whose NPC template drives.
    void BuildLand() {
        BuildMap();
        land = eng::SceneObject::Create("Land");
        // Nothing registers the map with the manager: sitting below its object is all the tests do
        // for the manager's calls to reach mapObj.
        land->GetTransform()->SetParent(mapObject->GetTransform(), false);
        map = land->AddComponent<mapObj>();
        eng::SceneObject* traffic = eng::SceneObject::Create("traffic");
        traffic->GetTransform()->SetParent(land->GetTransform(), false);
        npcs = traffic->AddComponent<NpcManager>();
        eng::SceneObject* templ = eng::SceneObject::Create("npcTemplate");
        templ->AddComponent<NpcController>();
        // CreateNpc makes its NPCs from this object, so it must be set before the first one is
        // asked for.
        npcs->NpcObj = eng::Handle<eng::SceneObject>(templ);
    }
    std::vector<eng::SceneObject*> Lights(eng::SceneObject* npc) const {
        std::vector<eng::SceneObject*> out;
        // The visit goes into hidden objects too, because the direction models not on show carry
        // lights that must be counted. Returning true keeps it going.
        npc->VisitSubtree(true, [&](const eng::SceneObject& o) {
            if (o.CompareTag("CarLight")) out.push_back(const_cast<eng::SceneObject*>(&o));
            return true;
        });
        return out;
    }

    eng::SceneObject* land = nullptr;
    mapObj* map = nullptr;
    NpcManager* npcs = nullptr;
};

}  // namespace

TEST_F(MapObjectsTest, NpcsGetTheirFourModelsFromTheBundleAndLightsFollowNight) {
    BuildLand();
    npcs->SetCarLight(1);  // before any NPC: the lights of later ones start shown
    // The route goes up to the right, from (0, 0) to (2, 2), and then down to the right, to (4,
    // 0). The first leg needs the RU model and the second RD, the one waited for at the end of the
    // test.
    npcs->CreateNpc("car", R"([{"x":0,"y":0,"z":0},{"x":2,"y":2,"z":0},{"x":4,"y":0,"z":0}])", 3, 1,
                    0);
    eng::SceneObject* car = npcs->GetNpcObj();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->Name(), "car");
    EXPECT_EQ(car->GetTransform()->Parent(), npcs->GetTransform());
    // The NPC is there at once, while its models come from the bundle some frames later.
    ASSERT_TRUE(StepUntil([&] { return car->GetTransform()->ChildCount() == 4; }, 200));
    Seq names;
    for (eng::Transform* c : car->GetTransform()->Children()) names.push_back(c->Owner()->Name());
    // The children are named by heading alone, without the car_ of the file, and stand in this
    // fixed order.
    EXPECT_EQ(names, (Seq{"LU", "LD", "RU", "RD"}));
    const auto lights = Lights(car);
    ASSERT_EQ(lights.size(), 4u);
    for (eng::SceneObject* l : lights) {
        EXPECT_TRUE(l->ActiveSelf());
        // The lights' queue of 3060 is above the body's 3050, so they are drawn after the body and
        // lie over it.
        EXPECT_EQ(l->GetComponent<eng::SpriteRenderer>()->GetMaterial()->RenderQueue(), 3060);
    }
    EXPECT_EQ(car->GetTransform()
                  ->Find("RU")
                  ->Owner()
                  ->GetComponent<eng::SpriteRenderer>()
                  ->GetMaterial()
                  ->RenderQueue(),
              3050);

    // Day through the map manager's forward: mapObj passes it to the traffic.
    manager->SetMapToNight(0);
    EXPECT_EQ(npcs->showCarLight, 0);
    // The lights are switched one by one through their own active flag, so the check holds for
    // models that are hidden at the moment as well.
    for (eng::SceneObject* l : lights) EXPECT_FALSE(l->ActiveSelf());
    manager->SetMapToNight(1);
    for (eng::SceneObject* l : lights) EXPECT_TRUE(l->ActiveSelf());
    // Without a night overlay the switch still reaches the traffic but isNight stays.
    EXPECT_TRUE(map->isNight);
    // The map has no nightObj here. isNight starts as true and stays so in both directions,
    // although the traffic followed each switch.
    manager->SetMapToNight(0);
    EXPECT_TRUE(map->isNight);

    // The models arrived after the first leg began; the next legs show them.
    ASSERT_TRUE(
        StepUntil([&] { return car->GetTransform()->Find("RD")->Owner()->ActiveSelf(); }, 400));
}

TEST_F(MapObjectsTest, RoutesThatDoNotReadAndMissingModelsAreLoggedAndNothingBreaks) {
    BuildLand();
    // Four ways to fail: a null, a list without points, text that breaks off, and an object in
    // place of a list. None may leave an NPC or a child behind.
    for (const char* json : {"null", "[]", "[{\"x\":", "{}"}) {
        // Emptied for each route, so the message found below belongs to this one.
        log->Clear();
        npcs->CreateNpc("car", json, 0, 1, 1);
        EXPECT_EQ(npcs->GetNpcObj(), nullptr) << json;
        EXPECT_EQ(npcs->GetTransform()->ChildCount(), 0) << json;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "is not a list of points")) << json;
    }
    // An NPC without its four direction models drives on, unseen, and says why.
    npcs->CreateNpc("bus", R"([{"x":0,"y":0,"z":0},{"x":1,"y":1,"z":0}])", 2, 1, 1);
    eng::SceneObject* bus = npcs->GetNpcObj();
    ASSERT_NE(bus, nullptr);
    // RD is the last of the four headings, so its message is the one to wait for before the
    // summary is checked.
    ASSERT_TRUE(StepUntil([&] { return log->Contains("npc@bus_RD"); }, 200));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "bus has no direction model"));
    EXPECT_EQ(bus->GetTransform()->ChildCount(), 0);
    // The drive must end exactly on the last point even though there is no model to show.
    EXPECT_TRUE(StepUntil(
        [&] {
            return bus->GetTransform()->Position() == eng::Vector3{1, 1, 0};
        },
        200));
}

TEST_F(MapObjectsTest, TheHomeBuildingIsPlacedOnceAndRemovedByAnEmptyUrl) {
    BuildLand();
    eng::SceneObject* holder = eng::SceneObject::Create("home");
    holder->GetTransform()->SetParent(land->GetTransform(), false);
    map->homeBuilding = eng::Handle<eng::SceneObject>(holder);
    // This child stands for an earlier building; the count of 1 below shows that it was replaced
    // and not joined.
    eng::SceneObject* old = eng::SceneObject::Create("old");
    old->GetTransform()->SetParent(holder->GetTransform(), false);

    manager->SetHomeBuilding("maps@maps/Home");
    // The url is stored when the building has been placed, not when it is asked for, so it can
    // serve as the sign that the load is done.
    ASSERT_TRUE(StepUntil([&] { return map->homeBuildUrl == "maps@maps/Home"; }, 200));
    Step();
    ASSERT_EQ(holder->GetTransform()->ChildCount(), 1);
    eng::SceneObject* home = holder->GetTransform()->GetChild(0)->Owner();
    EXPECT_NE(home->GetComponent<HomeBuildingItem>(), nullptr);

    // The same url again does nothing, even once the building is gone.
    eng::Object::DestroyImmediate(home);
    manager->SetHomeBuilding("maps@maps/Home");
    Step(5);
    EXPECT_EQ(holder->GetTransform()->ChildCount(), 0);

    // An empty url also clears the stored one, so the failing request below starts from an empty
    // value and must leave it empty.
    manager->SetHomeBuilding("");
    EXPECT_EQ(map->homeBuildUrl, "");
    // A failed request changes nothing.
    manager->SetHomeBuilding("maps@maps/Missing");
    Step(20);
    EXPECT_EQ(map->homeBuildUrl, "");
}

TEST_F(MapObjectsTest, DayAndNightSwitchTheOverlayAndTheHomeBuildingsLook) {
    BuildLand();
    eng::SceneObject* night = eng::SceneObject::Create("night");
    night->GetTransform()->SetParent(land->GetTransform(), false);
    map->nightObj = eng::Handle<eng::SceneObject>(night);
    eng::SceneObject* holder = eng::SceneObject::Create("home");
    holder->GetTransform()->SetParent(land->GetTransform(), false);
    map->homeBuilding = eng::Handle<eng::SceneObject>(holder);
    // The building's component sits on the holder itself here, with no loading involved; the map
    // must find it there to pass the switch on.
    auto* item = holder->AddComponent<HomeBuildingItem>();
    eng::SceneObject* dayLook = eng::SceneObject::Create("day");
    eng::SceneObject* nightLook = eng::SceneObject::Create("dark");
    item->dayObj = eng::Handle<eng::SceneObject>(dayLook);
    item->nightObj = eng::Handle<eng::SceneObject>(nightLook);

    // The map starts at night, so the first value is already a change; the three values then go
    // through both directions. The day look is checked against the opposite value, so the two
    // looks can never be shown together.
    for (bool value : {false, true, false}) {
        map->SetDayOrNight(value);
        EXPECT_EQ(night->ActiveSelf(), value);
        EXPECT_EQ(map->isNight, value);
        EXPECT_EQ(dayLook->ActiveSelf(), !value);
        EXPECT_EQ(nightLook->ActiveSelf(), value);
        EXPECT_EQ(npcs->showCarLight, value ? 1 : 0);
    }
}

TEST_F(MapObjectsTest, LoopingTilesCoverTheTwoByTwoBlockAroundTheObject) {
    BuildLand();
    eng::SceneObject* mover = eng::SceneObject::Create("mover");
    auto* loop = mover->AddComponent<LoopMap>();
    std::vector<eng::SceneObject*> tiles;
    for (int i = 0; i < 4; ++i) {
        tiles.push_back(eng::SceneObject::Create("tile" + std::to_string(i)));
        // The order of the list gives the places in the block: 0 lower left, 1 to its right, 2
        // above it, 3 across.
        loop->baseMaps.emplace_back(tiles.back()->GetTransform());
    }
    // The size of one tile, the same as the component's own values, since the test sets none until
    // the end.
    const float W = 37.315f, H = 24.875f;
    struct Case {
        float x, y;
        float tile0x, tile0y;
    };
    // The first tile's corner is the object's position rounded down to whole tiles. For x = -0.5,
    // -0.5 / 37.315 rounds down to -1, giving -W; cutting toward zero would give 0 and leave the
    // object uncovered. Likewise -2 * W - 0.1 gives -3 * W, and exactly 0 stays 0.
    for (const Case& c : {Case{-0.5f, 1, -W, 0}, Case{W + 1, H * 2 + 1, W, 2 * H}, Case{0, 0, 0, 0},
                          Case{-2 * W - 0.1f, -0.1f, -3 * W, -H}}) {
        mover->GetTransform()->SetPosition(eng::Vector3{c.x, c.y, 0});
        Step();
        const eng::Vector3 t0 = tiles[0]->GetTransform()->Position();
        EXPECT_NEAR(t0.x, c.tile0x, 1e-3f) << c.x;
        EXPECT_NEAR(t0.y, c.tile0y, 1e-3f) << c.y;
        EXPECT_NEAR(tiles[1]->GetTransform()->Position().x, c.tile0x + W, 1e-3f);
        EXPECT_NEAR(tiles[2]->GetTransform()->Position().y, c.tile0y + H, 1e-3f);
        EXPECT_NEAR(tiles[3]->GetTransform()->Position().x, c.tile0x + W, 1e-3f);
        EXPECT_NEAR(tiles[3]->GetTransform()->Position().y, c.tile0y + H, 1e-3f);
    }
    // A tile of no width leaves the tiles where they are.
    loop->mapWidth = 0;
    mover->GetTransform()->SetPosition(eng::Vector3{500, 0, 0});
    Step();
    EXPECT_TRUE(std::isfinite(tiles[0]->GetTransform()->Position().x));
}

TEST_F(MapObjectsTest, AHeldTouchInsideADepartmentAreaReportsEveryFrameButTheMovingOnes) {
    BuildLand();
    // The area's id is the name of its parent, so 17 is what the script receives.
    eng::SceneObject* parent = eng::SceneObject::Create("17");
    eng::SceneObject* area = eng::SceneObject::Create("area");
    area->GetTransform()->SetParent(parent->GetTransform(), false);
    auto* polygon = area->AddComponent<eng::PolygonCollider2D>();
    polygon->SetPoints({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    area->AddComponent<DepartmentArea>();
    Step();
    // The outline is centred on the world's origin; its screen point is computed, so the touch
    // does not depend on the screen's size.
    const eng::Vector3 centre = camera->WorldToScreenPoint(eng::Vector3{0, 0, 0});
    const eng::Vector2 at{centre.x, centre.y};
    Events();
    using eng::Input;
    Input::TouchDown(0, at);
    Step();
    Step(4);  // resting
    // A small shift that stays inside the outline, so the silence of this frame comes from the
    // movement and not from leaving the area.
    Input::TouchMove(0, at + eng::Vector2{2, 0});
    Step();  // moving: nothing
    Step();
    Input::TouchUp(0, at);
    Step();
    // One more frame after the end, to show that nothing is reported once the finger is up.
    Step();
    EXPECT_EQ(Events().size(), 7u);  // began, 4 resting, 1 resting after the move, ended

    // Outside the outline, or an area whose parent's name is not a number: nothing.
    Input::TouchDown(0, at + eng::Vector2{300, 0});
    Step(3);
    Input::TouchUp(0, at + eng::Vector2{300, 0});
    Step();
    // The live area's parent is renamed between two touches. Had the id been kept from the start,
    // 17 would still be reported, so the name must be read when the touch comes.
    parent->SetName("lobby");
    Input::TouchDown(0, at);
    Step(3);
    Input::TouchUp(0, at);
    Step();
    EXPECT_EQ(Events(), Seq{});
}

TEST_F(MapObjectsTest, AFlagPoleFromAMissingBundleIsLoggedAndTheFlagStaysAsItWas) {
    BuildLand();
    eng::SceneObject* holder = eng::SceneObject::Create("flag");
    holder->GetTransform()->SetParent(land->GetTransform(), false);
    map->flag = eng::Handle<eng::SceneObject>(holder);
    auto* flag = holder->AddComponent<flagObj>();
    eng::SceneObject* pole = eng::SceneObject::Create("pole");
    // Hidden first, so that the call turning it on can be seen.
    pole->SetActive(false);
    flag->sr = eng::Handle<eng::SpriteRenderer>(pole->AddComponent<eng::SpriteRenderer>());
    // Through the map manager's forward to the map object and on to the flag.
    manager->SetFlagPole("flags/nowhere@flags/pole");
    // Url and visibility change within the call itself, before the bundle has been looked for; the
    // picture is the part that comes later, or here not at all.
    EXPECT_EQ(flag->poleUrl, "flags/nowhere@flags/pole");
    EXPECT_TRUE(pole->ActiveSelf());
    Step(10);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "no flag pole flags/nowhere@flags/pole"));
    EXPECT_EQ(flag->sr.Get()->GetSprite(), nullptr);
    // The cloth needs its template material and renderer; without them nothing happens.
    manager->SetFlag("flags@flags/cloth");
    Step(5);
}

TEST_F(MapObjectsTest, ABuildingsFlagTakesTheLatestPoleAndTheClothAndHoldsOneBundleReference) {
    BuildLand();
    eng::SceneObject* house = eng::SceneObject::Create("house");
    house->GetTransform()->SetParent(land->GetTransform(), false);
    auto* building = house->AddComponent<BuildingItem>();
    eng::SceneObject* holder = eng::SceneObject::Create("flag");
    holder->GetTransform()->SetParent(house->GetTransform(), false);
    auto* flag = holder->AddComponent<flagObj>();
    eng::SceneObject* pole = eng::SceneObject::Create("pole");
    pole->GetTransform()->SetParent(holder->GetTransform(), false);
    flag->sr = eng::Handle<eng::SpriteRenderer>(pole->AddComponent<eng::SpriteRenderer>());
    auto* cloth = eng::SceneObject::Create("cloth")->AddComponent<eng::SpriteRenderer>();
    flag->srr = eng::Handle<eng::RenderComponent>(cloth);
    // Flag and cloth share one material at first. Dressing the cloth gives it another, so a
    // changed pointer is the sign that the new cloth has arrived.
    flag->mat = std::make_shared<eng::Material>();
    cloth->SetMaterial(flag->mat);
    // Hidden, so the test can tell a call that reached the flag from one that did not.
    holder->SetActive(false);
    Step();

    // No flag yet: nothing happens.
    building->SetFlagPole("flags@flags/pole_a");
    EXPECT_FALSE(holder->ActiveSelf());
    building->flag = eng::Handle<flagObj>(flag);
    // The two poles are asked for one right after the other, with no frame between them, so both
    // requests are open at once. Only the second may decide the sprite, in whatever order the
    // answers come.
    building->SetFlagPole("flags@flags/pole_a");
    EXPECT_TRUE(holder->ActiveSelf());
    building->SetFlagPole("flags@flags/pole_b");
    ResourceManager* resources = LuaHelper::GetResManager();
    ASSERT_TRUE(StepUntil(
        [&] {
            auto sprite = flag->sr.Get()->GetSprite();
            return sprite && sprite->Name() == "pole_b";
        },
        200));
    Step(5);  // the older answer, had it come later, is ignored
    EXPECT_EQ(flag->sr.Get()->GetSprite()->Name(), "pole_b");
    // Two pictures were asked for from the same bundle, yet the flag holds it once; a count of 2
    // would mean that the replaced request was not given back.
    EXPECT_EQ(resources->ReferenceCount("flags"), 1);

    // The map manager's flag is the map's: a building's flag below the map keeps its own.
    manager->SetFlagPole("flags@flags/pole_a");
    Step(10);
    EXPECT_EQ(flag->poleUrl, "flags@flags/pole_b");
    EXPECT_EQ(flag->sr.Get()->GetSprite()->Name(), "pole_b");

    building->SetFlag("flags@flags/cloth");
    ASSERT_TRUE(StepUntil([&] { return cloth->GetMaterial() != flag->mat; }, 200));
    ASSERT_TRUE(cloth->GetMaterial()->MainTexture());
    EXPECT_EQ(cloth->GetMaterial()->MainTexture()->Name(), "cloth");
    EXPECT_EQ(resources->ReferenceCount("flags"), 1);

    building->SetFlagShow(false);
    EXPECT_FALSE(holder->ActiveSelf());
    building->SetFlagShow(true);
    EXPECT_TRUE(holder->ActiveSelf());
    eng::Object::Destroy(holder);
    Step();
    // When nothing holds the bundle the count may be 0 or there may be no entry at all; value_or
    // accepts both.
    EXPECT_EQ(resources->ReferenceCount("flags").value_or(0), 0);
}

TEST_F(MapObjectsTest, AFlagFromATemplateDressesItsClothFromItsTemplateMaterial) {
    BuildLand();
    flagObj* flag = nullptr;
    LuaHelper::GetResManager()->LoadPrefab(
        "maps@maps/Flag", [&](std::shared_ptr<eng::ObjectTemplate> templ) {
            if (templ) flag = templ->Instantiate()->GetComponent<flagObj>();
        });
    ASSERT_TRUE(StepUntil([&] { return flag != nullptr; }, 200));
    // The material comes from the template's asset field and the renderer from its id, so both
    // must be filled in without the test having set them.
    ASSERT_TRUE(flag->mat);
    EXPECT_EQ(flag->mat->Name(), "flagcloth");
    auto* cloth = flag->srr.Get();
    ASSERT_TRUE(cloth);
    flag->SetFlag("flags@flags/cloth");
    ASSERT_TRUE(StepUntil(
        [&] {
            // The condition is asked in each frame, also before a texture has been set, so
            // material and texture are tested for null before the name is read.
            auto m = cloth->GetMaterial();
            return m && m->MainTexture() && m->MainTexture()->Name() == "cloth";
        },
        200));
    EXPECT_NE(cloth->GetMaterial(), flag->mat);  // a material of its own, built from the template
}

TEST_F(MapObjectsTest, TheRescueScenePlacesModelsAtItsSectionsSpotsAndTakesThemAway) {
    BuildLand();
    auto* rescue = land->AddComponent<DisasterRescueEffectController>();
    // The section is found by its name, s_ followed by the second argument of EffectStart.
    eng::SceneObject* section = eng::SceneObject::Create("s_4");
    section->GetTransform()->SetParent(land->GetTransform(), false);
    std::vector<eng::SceneObject*> spots;
    // The end of a spot's name is the heading of its model: spotLU takes Dis_3_LU, where 3 is the
    // first argument.
    for (const char* name : {"spotLU", "spotRD", "spotLD", "spotHidden"}) {
        spots.push_back(eng::SceneObject::Create(name));
        spots.back()->GetTransform()->SetParent(section->GetTransform(), false);
    }
    spots[3]->SetActive(false);
    Step();

    rescue->EffectStart(3, 4, true);
    // Pending counts requests that have not been answered. A failed one counts as answered too, so
    // zero is reached although the LD model does not exist.
    ASSERT_TRUE(StepUntil([&] { return rescue->Pending() == 0; }, 200));
    // LU and RD have models; LD has none (logged), the hidden spot is no spot.
    ASSERT_EQ(rescue->curShowObjs.size(), 2u);
    EXPECT_EQ(spots[0]->GetTransform()->ChildCount(), 1);
    EXPECT_EQ(spots[1]->GetTransform()->ChildCount(), 1);
    EXPECT_EQ(spots[2]->GetTransform()->ChildCount(), 0);
    EXPECT_EQ(spots[3]->GetTransform()->ChildCount(), 0);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "no rescue model Model/Npc/npc@Dis_3_LD"));
    eng::SceneObject* model = rescue->curShowObjs[0].Get();
    EXPECT_EQ(model->GetComponent<eng::SpriteRenderer>()->GetMaterial()->RenderQueue(), 3050);
    // EffectStart was given true as its last argument, and the lights of the placed model are on.
    for (eng::SceneObject* light : Lights(model)) EXPECT_TRUE(light->ActiveSelf());

    // A section that is not there: the earlier models are gone and none come.
    rescue->EffectStart(3, 9, false);
    // The frame lets the removal of the old models take effect before the spot's children are
    // counted.
    Step();
    EXPECT_TRUE(rescue->curShowObjs.empty());
    EXPECT_EQ(spots[0]->GetTransform()->ChildCount(), 0);

    // An end before the models arrive: the late answers place nothing.
    rescue->EffectStart(3, 4, false);
    // No frame runs between start and end, so the requests are still open when the effect ends. An
    // answer that placed its model now would leave it standing with nothing to take it away.
    rescue->EffectEnd();
    Step(20);
    EXPECT_TRUE(rescue->curShowObjs.empty());
    EXPECT_EQ(spots[0]->GetTransform()->ChildCount(), 0);
}
