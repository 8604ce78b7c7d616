// The dispatcher's calls into its bound script: configurable and fixed names, the racing forms
// and the speed conversion, and events dropped for scripts without the function.
#include "boot/LuaHelper.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/gesture/GestureRecognizer.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "racing/CarMgr.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"
#include "touch/LuaTouchDispatcher.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
namespace lua = corvanta::platform::lua;
using Seq = std::vector<std::string>;

namespace {

// Runs the dispatcher against two Lua scripts that log their calls as lines of text in the global
// table "events". A test boots the game, makes a dispatcher, calls it and compares the drained
// log, so both the order and the arguments of the calls are checked.
class LuaTouchDispatcherTest : public corvanta::test::GameTest {
  protected:
    // The scripts are written in the constructor because Boot, called first in each test, packs
    // them. "Everything" answers a lookup of any missing name with a function that logs that name
    // and its arguments, so no event goes unseen. "TapsOnly" has just New and OnTouch; other names
    // come back as nil.
    LuaTouchDispatcherTest() {
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        // Creates the log table that the scripts append to and Events reads.
        Source("lua/Main.lua", "events = {} function Main() end");
        // Every argument after self, written down as text.
        Source("lua/Everything.lua", R"(
            local M = {}
            M.__index = function(t, name)
                return function(self, ...)
                    local parts = { name }
                    for i = 1, select("#", ...) do
                        local v = select(i, ...)
                        if type(v) == "table" and v.x then
                            parts[#parts + 1] = string.format("%g,%g,%g", v.x, v.y, v.z)
                        elseif type(v) == "userdata" then
                            parts[#parts + 1] = v.name
                        else
                            parts[#parts + 1] = tostring(v)
                        end
                    end
                    events[#events + 1] = table.concat(parts, " ")
                    if name == "ConvertRacingSpeed" then return (...) * 2, "kmh" end
                end
            end
            function M.New(cls) return setmetatable({}, cls) end
            return M)");
        Source("lua/TapsOnly.lua", R"(
            local M = {}
            M.__index = M
            function M.New(cls) return setmetatable({}, cls) end
            function M:OnTouch(p) events[#events + 1] = "OnTouch" end
            return M)");
    }
    LuaTouchDispatcher* Make(const char* script) {
        auto* d = eng::SceneObject::Create("mapMgr")->AddComponent<LuaTouchDispatcher>();
        EXPECT_TRUE(d->loadScript(script));
        return d;
    }
    // Returns the log and empties it, so a check sees just the calls made since the previous one.
    Seq Events() {
        lua::LuaState& state = *LuaHelper::GetLuaManager()->State();
        Seq out;
        auto events = state.GetGlobal<lua::LuaTable>("events");
        // Lua arrays start at 1, hence the bounds.
        for (int i = 1; i <= events.Length(); ++i) out.push_back(events.Get<std::string>(i));
        // Replacing the table is enough, because the scripts look up the global "events" at the
        // time of each call.
        state.DoString("events = {}");
        return out;
    }
};

}  // namespace

TEST_F(LuaTouchDispatcherTest, EachEventCallsItsFunctionWithItsArguments) {
    Boot();
    LuaTouchDispatcher* d = Make("Everything");
    // The script prints vectors with "%g,%g,%g", so this one is logged as "1,2,0", without
    // decimals.
    const eng::Vector3 p{1, 2, 0};
    d->dispatcherTouch(p);
    d->dispatcherMoveEnd(p);
    d->dospaterGameCenterId("G:42");
    d->dispaterMoveBegin(p);
    d->dispaterOnMove(p);
    d->dispaterScaleChanged();
    d->dispaterOnClickDepartmentArea(7);
    d->dispaterOnSetMapFinished(-1, 1);
    d->DispaterTouchBegin(p);
    d->DispaterTouchEnd(p);
    d->dispaterStopNpc("npc9");
    d->dispaterOnSeaNpc("npc9", true);
    d->SetCurrentSpeed(1.5f);
    platform::gesture::TapRecognizer tap;
    platform::gesture::PanRecognizer pan;
    // The pan call must leave no entry: the expected list holds a single OnTouchUI, from the tap
    // call after it.
    d->dispaterTouchUI(p, pan);  // only tap recognisers report UI touches
    d->dispaterTouchUI(p, tap);
    EXPECT_EQ(Events(), (Seq{"OnTouch 1,2,0", "OnMoveEnd 1,2,0", "GameCenterIdBack G:42",
                             "OnMoveBegin 1,2,0", "OnMove 1,2,0", "OnScaleChanged",
                             "OnClickDepartmentArea 7", "OnSetMapFinished -1 1",
                             "OnTouchBegin 1,2,0", "OnTouchEnd 1,2,0", "StopNpc npc9",
                             "OnSeaNpc npc9 true", "SetCurrentSpeed 1.5", "OnTouchUI 1,2,0"}));

    eng::SceneObject* car = eng::SceneObject::Create("Car");
    // Objects and components reach the script as userdata and are logged by their name; the
    // component shows the name of its object, "Car".
    auto* carMgr = car->AddComponent<CarMgr>();
    eng::SceneObject* other = eng::SceneObject::Create("Truck");
    // Three forms of the event, differing in the last two arguments: two objects, an object and a
    // number, two numbers.
    d->DispaterRacingEvent(3, carMgr, other, other);
    d->DispaterRacingEvent(4, carMgr, other, 0.5f);
    d->DispaterRacingEvent(5, carMgr, 1.0f, 2.0f);
    // The script returns its first argument doubled and a unit, so 30 gives 60 and "kmh". The call
    // is logged like the others.
    auto results = d->ConvertRacingSpeed(30);
    EXPECT_EQ(Events(),
              (Seq{"DispaterRacingEvent 3 Car Truck Truck", "DispaterRacingEvent 4 Car Truck 0.5",
                   "DispaterRacingEvent 5 Car 1 2", "ConvertRacingSpeed 30"}));
    // Checked before the dereference below, since a script without the function yields an empty
    // result.
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].AsNumber(), 60);
    EXPECT_EQ((*results)[1].AsString(), "kmh");
}

TEST_F(LuaTouchDispatcherTest, MissingFunctionsAreDroppedAndNamesMayBeChanged) {
    Boot();
    LuaTouchDispatcher* d = Make("TapsOnly");
    d->dispaterMoveBegin({1, 1, 0});
    d->dispaterScaleChanged();
    d->DispaterTouchBegin({1, 1, 0});
    // The caller can tell a missing function from one that ran, because the result itself tests
    // false.
    EXPECT_FALSE(d->ConvertRacingSpeed(3));
    d->dispatcherTouch({1, 1, 0});
    // Of the five calls above, just the tap finds a function, so one entry is left.
    EXPECT_EQ(Events(), (Seq{"OnTouch"}));

    LuaTouchDispatcher* renamed = Make("Everything");
    // Set after Make has loaded the script, yet the next tap uses it: the name may change on a
    // bound dispatcher.
    renamed->EventNameForTouch = "OnHarbourTap";
    renamed->dispatcherTouch({3, 4, 0});
    renamed->DispaterTouchBegin({3, 4, 0});  // fixed names stay
    EXPECT_EQ(Events(), (Seq{"OnHarbourTap 3,4,0", "OnTouchBegin 3,4,0"}));

    // Before a script is bound, or after the component is gone, nothing is called.
    auto* unbound = eng::SceneObject::Create("x")->AddComponent<LuaTouchDispatcher>();
    // No loadScript was called on this one, so the tap must pass without a log entry.
    unbound->dispatcherTouch({1, 1, 0});
    EXPECT_EQ(Events(), Seq{});
}
