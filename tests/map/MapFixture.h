// A booted game with the map manager's object "/mapMgr" (dispatcher bound to a script that
// writes down every event it receives) and the main camera carrying the map camera, driven by
// touches through the real input, gesture and physics systems.
#pragma once

#include <string>
#include <vector>

#include "boot/LuaHelper.h"
#include "map/CameraForMap.h"
#include "map/MapMgr.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"
#include "touch/LuaTouchDispatcher.h"

namespace corvanta::test {

// The constructor only writes source files, so a derived fixture can add its own, or write one
// again, in its constructor. BuildMap then boots the game from them and must run before any other
// member is used.
class MapTest : public GameTest {
  protected:
    using V2 = platform::engine::Vector2;
    using V3 = platform::engine::Vector3;
    MapTest() {
        // This patcher reports the resources as ready straight from Main, so the boot goes on
        // without a patching step.
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        // The global table events is made here; the handlers below append to it and Events()
        // empties it.
        Source("lua/Main.lua", "events = {} function Main() end");
        // OnTouch and OnTouchUI write down their point. The move handlers write only their name,
        // so entries of neighbouring frames are equal and Events() can fold them.
        Source("lua/MapEvents.lua", R"(
            local M = {}
            M.__index = M
            function M.New(cls) return setmetatable({}, cls) end
            local function note(s) events[#events + 1] = s end
            local function at(p) return string.format("%d,%d,%d", p.x, p.y, p.z) end
            function M:OnTouch(p) note("OnTouch " .. at(p)) end
            function M:OnMoveBegin(p) note("OnMoveBegin") end
            function M:OnMove(p) note("OnMove") end
            function M:OnMoveEnd(p) note("OnMoveEnd") end
            function M:OnScaleChanged() note("OnScaleChanged") end
            function M:OnTouchUI(p) note("OnTouchUI " .. at(p)) end
            function M:OnTouchBegin(p) note("OnTouchBegin") end
            function M:OnTouchEnd(p) note("OnTouchEnd") end
            function M:OnSetMapFinished(i, t) note("OnSetMapFinished " .. i .. " " .. t) end
            return M)");
    }

    // Boots, then builds "/mapMgr" and the main camera (orthographic size 6 at z = -10).
    void BuildMap() {
        Boot();
        namespace eng = platform::engine;
        mapObject = eng::SceneObject::Create("mapMgr");
        dispatcher = mapObject->AddComponent<LuaTouchDispatcher>();
        // A failed ASSERT returns from the function it stands in, which is why BuildMap has to
        // return void.
        ASSERT_TRUE(dispatcher->loadScript("MapEvents"));
        manager = mapObject->AddComponent<MapMgr>();
        cameraObject = eng::SceneObject::Create("MainCamera");
        cameraObject->SetTag("MainCamera");
        cameraObject->GetTransform()->SetPosition(V3{0, 0, -10});
        camera = cameraObject->AddComponent<eng::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(6);
        view = cameraObject->AddComponent<eng::BoxCollider2D>();
        // As a trigger the box reports contacts but pushes no body away, so objects can fall
        // through the view.
        view->SetIsTrigger(true);
        mapCamera = cameraObject->AddComponent<CameraForMap>();
        manager->mapCamera = eng::Handle<eng::Transform>(cameraObject->GetTransform());
        // One frame lets the new components start; what they report meanwhile is thrown away, so a
        // test begins with an empty list.
        Step();
        Events();
    }

    platform::lua::LuaState& State() { return *LuaHelper::GetLuaManager()->State(); }
    // The events since the last call; repeated "OnMove" and "OnScaleChanged" entries are
    // folded into one.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        auto events = State().GetGlobal<platform::lua::LuaTable>("events");
        // Lua lists count from 1 and include their length.
        for (int i = 1; i <= events.Length(); ++i) {
            std::string e = events.Get<std::string>(i);
            // Folding looks at the last kept entry only: OnMove, OnMove, OnMoveEnd becomes OnMove,
            // OnMoveEnd, while two OnMove entries with another event between them both stay.
            if (!out.empty() && out.back() == e && (e == "OnMove" || e == "OnScaleChanged"))
                continue;
            out.push_back(e);
        }
        // The handlers look the global up by name on each event, so they write to the new table
        // from here on.
        State().DoString("events = {}");
        return out;
    }

    void Tap(V2 at) {
        platform::engine::Input::TouchDown(0, at);
        // Press and release fall into different frames, so the input sees the finger down before
        // it goes up.
        Step();
        platform::engine::Input::TouchUp(0, at);
        Step(3);
    }
    // One finger from `from` to `to` in `frames` steps of 0.02 s, then lifted.
    void Drag(V2 from, V2 to, int frames) {
        using platform::engine::Input;
        Input::TouchDown(0, from);
        Step();
        for (int i = 1; i <= frames; ++i) {
            // From x = 0 to 100 in 4 frames the finger is at 25, 50, 75 and 100. The last step
            // ends exactly on `to`, so the release adds no jump; the cast keeps i / frames from
            // being cut to 0.
            Input::TouchMove(0, from + (to - from) * (static_cast<float>(i) / frames));
            Step();
        }
        Input::TouchUp(0, to);
        Step();
    }
    // Two fingers around `centre`, from `startGap` to `endGap` pixels apart, then lifted.
    void Pinch(V2 centre, float startGap, float endGap, int frames) {
        using platform::engine::Input;
        Input::TouchDown(0, centre - V2{startGap / 2, 0});
        Input::TouchDown(1, centre + V2{startGap / 2, 0});
        Step();
        for (int i = 1; i <= frames; ++i) {
            // A gap from 20 to 60 in 4 frames goes 30, 40, 50, 60. Each finger takes half of it,
            // so the centre stays put and the gesture is a pure scale.
            const float gap = startGap + (endGap - startGap) * (static_cast<float>(i) / frames);
            Input::TouchMove(0, centre - V2{gap / 2, 0});
            Input::TouchMove(1, centre + V2{gap / 2, 0});
            Step();
        }
        Input::TouchUp(0, centre - V2{endGap / 2, 0});
        Input::TouchUp(1, centre + V2{endGap / 2, 0});
        Step();
    }
    V3 CameraPosition() const { return cameraObject->GetTransform()->Position(); }

    // These are null until BuildMap has run. They point at objects living in the scene, and the
    // fixture does not delete them.
    platform::engine::SceneObject* mapObject = nullptr;
    platform::engine::SceneObject* cameraObject = nullptr;
    LuaTouchDispatcher* dispatcher = nullptr;
    MapMgr* manager = nullptr;
    platform::engine::Camera* camera = nullptr;
    platform::engine::BoxCollider2D* view = nullptr;
    CameraForMap* mapCamera = nullptr;
};

}  // namespace corvanta::test
