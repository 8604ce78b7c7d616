// A booted game with "/mapMgr" (map manager and dispatcher bound to a script that writes down
// every racing event), a racing camera, and the racing scene loaded through the map manager from
// bundles made by the packer: a road of three segments with its two edges, and car templates
// with real Box2D bodies. Screen 1080 x 1920, physics step 0.02 s.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "boot/LuaHelper.h"
#include "map/MapMgr.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Screen.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "racing/CameraForRacing.h"
#include "racing/CarMgr.h"
#include "racing/TrackMgr.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta::test {

class RacingTest : public GameTest {
  protected:
    using V2 = platform::engine::Vector2;
    using V3 = platform::engine::Vector3;
    using Seq = std::vector<std::string>;

    static std::string CarTemplate(const char* name, bool trigger) {
        return std::string(R"({"name": ")") + name + R"(", "components": [
            {"type": "Rigidbody2D", "fields": {"gravityScale": 0, "freezeRotation": true}},
            {"type": "BoxCollider2D", "fields": {"size": [1, 2], "isTrigger": )" +
               (trigger ? "true" : "false") + R"(}},
            {"type": "CarMgr"}]})";
    }

    RacingTest() {
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        Source("lua/Main.lua", "events = {} convert = nil function Main() end");
        // Each event as "code car param1 param2"; objects by name, a collision as "collision".
        // ConvertRacingSpeed answers what the global `convert` function gives, when set.
        Source("lua/RacingEvents.lua", R"(
            local M = {}
            M.__index = M
            function M.New(cls) return setmetatable({}, cls) end
            local function text(v)
                if type(v) == "userdata" then return v.name end
                if type(v) == "table" then return "collision" end
                if type(v) == "number" then return string.format("%g", v) end
                return tostring(v)
            end
            function M:DispaterRacingEvent(t, car, a, b)
                events[#events + 1] = t .. " " .. text(car) .. " " .. text(a) .. " " .. text(b)
            end
            function M:ConvertRacingSpeed(s) if convert then return convert(s) end end
            function M:OnSetMapFinished(i, t) events[#events + 1] = "map " .. i .. " " .. t end
            return M)");
        Source("racing/Road.prefab.json", R"({"name": "Road", "tag": "Track", "components": [
            {"type": "BoxCollider2D", "fields": {"offset": [-5.62, 0], "size": [1, 10.24]}},
            {"type": "BoxCollider2D", "fields": {"offset": [5.62, 0], "size": [1, 10.24]}}]})");
        Source("racing/OneEdge.prefab.json", R"({"name": "Road", "tag": "Track", "components": [
            {"type": "BoxCollider2D", "fields": {"offset": [-5.62, 0], "size": [1, 10.24]}}]})");
        Source("racing/Scene.prefab.json", R"({"name": "Racing", "children": [
            {"name": "Track", "components": [{"type": "TrackMgr", "fields": {
                "tracks": [{"ref": "s0"}, {"ref": "s1"}, {"ref": "s2"}]}}],
             "children": [{"name": "S0", "id": "s0"}, {"name": "S1", "id": "s1"},
                          {"name": "S2", "id": "s2"}]},
            {"name": "Player"}, {"name": "Npc"}]})");
        Source("racing/Car.prefab.json", CarTemplate("Car", false));
        Source("racing/Item.prefab.json", CarTemplate("Item", true));
        Source("racing/Plain.prefab.json", R"({"name": "Plain"})");
        Source("racing/Spark.prefab.json", R"({"name": "Spark"})");
        Source("bundles.json", R"({"lua": "lua", "bundles": [{"name": "racing",
            "files": ["racing/*.prefab.json"]}]})");
    }

    // Boots and loads the racing scene with the given road; waits until every segment has it.
    void BuildRace(const char* road = "racing@racing/Road") {
        namespace eng = platform::engine;
        eng::Screen::SetSize(1080, 1920);
        Boot();
        mapObject = eng::SceneObject::Create("mapMgr");
        dispatcher = mapObject->AddComponent<LuaTouchDispatcher>();
        ASSERT_TRUE(dispatcher->loadScript("RacingEvents"));
        manager = mapObject->AddComponent<MapMgr>();
        cameraObject = eng::SceneObject::Create("RacingCamera");
        camera = cameraObject->AddComponent<eng::Camera>();
        camera->SetOrthographic(true);
        cameraObject->AddComponent<CameraForRacing>();
        manager->racingCamera = eng::Handle<eng::Transform>(cameraObject->GetTransform());
        manager->LoadRacingMap("racing@racing/Scene", road);
        ASSERT_TRUE(StepUntil(
            [&] {
                track = TrackMgr::inst();
                if (!track) return false;
                for (auto& t : track->tracks)
                    if (!t.Get() || t.Get()->ChildCount() == 0) return false;
                return true;
            },
            200))
            << Logged() << " inst " << (TrackMgr::inst() != nullptr) << " tracks "
            << (TrackMgr::inst() ? TrackMgr::inst()->tracks.size() : 0) << " children "
            << mapObject->GetTransform()->ChildCount();
        Step();
    }
    std::string Logged() const {
        std::string out;
        for (const auto& e : log->Entries()) out += e.message + "\n";
        return out;
    }

    // Loads a car at `at` in the view (the track manager has scrolled on since the start) and
    // waits for it; the car's object is renamed `name` for the event log.
    CarMgr* Car(const std::string& name, int type, V3 at, float maxSpeed = 100, float harm = 0,
                const char* url = "racing@racing/Car", float accelerationTime = 0.01f,
                float mass = 100, float maxHp = 100) {
        namespace eng = platform::engine;
        const int id = ++nextId;
        const V3 onTrack = at - track->GetTransform()->Position();
        track->LoadCar(id, url, type, onTrack, maxSpeed, accelerationTime, maxHp, mass, harm, 0, 0,
                       0);
        CarMgr* found = nullptr;
        StepUntil(
            [&] {
                for (CarMgr* c : track->CommonParent()->Owner()->GetComponentsInChildren<CarMgr>())
                    if (c->baseId == id) found = c;
                return found != nullptr;
            },
            100);
        if (found) found->Owner()->SetName(name);
        return found;
    }

    platform::lua::LuaState& State() { return *LuaHelper::GetLuaManager()->State(); }
    // The events since the last call, without the player's per-step reports (speed, distance,
    // road height) unless asked for.
    Seq Events(bool everyStep = false) {
        Seq out;
        auto events = State().GetGlobal<platform::lua::LuaTable>("events");
        for (int i = 1; i <= events.Length(); ++i) {
            std::string e = events.Get<std::string>(i);
            const bool perStep =
                e.rfind("0 ", 0) == 0 || e.rfind("3 ", 0) == 0 || e.rfind("6 ", 0) == 0;
            if (everyStep || !perStep) out.push_back(e);
        }
        State().DoString("events = {}");
        return out;
    }
    // The distinct events, in the order first seen.
    static Seq Distinct(const Seq& events) {
        Seq out;
        for (const auto& e : events)
            if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
        return out;
    }
    static V3 At(CarMgr* car) { return car->GetTransform()->Position(); }

    platform::engine::SceneObject* mapObject = nullptr;
    platform::engine::SceneObject* cameraObject = nullptr;
    platform::engine::Camera* camera = nullptr;
    LuaTouchDispatcher* dispatcher = nullptr;
    MapMgr* manager = nullptr;
    TrackMgr* track = nullptr;
    int nextId = 0;
};

}  // namespace corvanta::test
