// A race run twice by the runner with fixed steps and the same input timeline: the scripts see
// the same racing events in the same order and the cars end where they ended before. The game
// is the harbour sample's racing map (its templates, packed by our packer) behind a tiny main
// script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/RunnerFixture.h"

using namespace corvanta;
namespace fs = std::filesystem;
namespace eng = corvanta::platform::engine;

namespace {

using test::WriteFile;

constexpr const char* kScene = R"({"objects": [
    {"name": "GameManager", "components": [{"type": "Main"}]},
    {"name": "mapMgr", "components": [
        {"type": "LuaTouchDispatcher", "fields": {"ScriptName": "RaceEvents"}},
        {"type": "MapMgr", "fields": {"racingCamera": {"ref": "racingCamera"}}}]},
    {"name": "RacingCamera", "id": "racingCamera", "active": false, "components": [
        {"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 3}},
        {"type": "CameraForRacing"}]}]})";

// Every event but the per-step ones is recorded with its numbers; the per-step speed events are
// summed into a running figure, so a drift in any step shows at the end.
constexpr const char* kEvents = R"lua(
local RaceEvents = {}
RaceEvents.__index = RaceEvents
function RaceEvents.New(cls) return setmetatable({}, cls) end

race = race or { lines = {}, steps = 0, speeds = 0 }
local function label(v)
    if type(v) == "userdata" then return v.name end
    if type(v) == "number" then return string.format("%.5f", v) end
    return type(v)
end

function RaceEvents:OnSetMapFinished(index, kind)
    if kind ~= 2 then return end
    local track = TrackMgr.inst
    track:LoadCar(1, "racing@maps/RaceCar", 0, Vector3.New(0, 1.2, 0), 220, 0.5, 100, 100, 0, 0, 0, 0)
    track:LoadCar(2, "racing@maps/TrafficCar", 2, Vector3.New(0, 9, 0), 60, 1, 100, 100, 25, 0, 1, 4)
    track:LoadCar(3, "racing@maps/ItemCar", 4, Vector3.New(-2, 6, 0), 0, 1, 100, 10, 0, 0, 0, 0)
    track.hasStart = true
end

function RaceEvents:DispaterRacingEvent(code, car, a, b)
    if code == RacingEventType.sudu then
        race.steps = race.steps + 1
        race.speeds = race.speeds + a
        return
    end
    if code == RacingEventType.licheng or code == RacingEventType.jiazai
        or code == RacingEventType.xuetiao then return end
    table.insert(race.lines, string.format("%d %d %s %s %s", race.steps, code, label(car), label(a), label(b)))
end

return RaceEvents
)lua";

constexpr const char* kMain = R"lua(
function Main()
    -- The dispatcher's script is loaded once Lua runs, as the harbour does.
    Corvanta.Util.GetTouchDispacher():loadScript("RaceEvents")
    MapMgr.inst:LoadRacingMap("racing@maps/HarborRacing", "racing@maps/HarborRoad")
end
)lua";

// Waits for 120 physics steps of the race, then writes what it saw and where the cars are.
constexpr const char* kProbe = R"lua(
coroutine.waitUntil(function() return race and race.steps >= 120 end)
local out = {}
for _, line in ipairs(race.lines) do out[#out + 1] = line end
out[#out + 1] = string.format("speeds %.5f over %d steps", race.speeds, race.steps)
for _, name in ipairs({ "RaceCar(Clone)", "TrafficCar(Clone)", "ItemCar(Clone)" }) do
    local car = Corvanta.SceneObject.Find(name)
    local p = car and car.transform.position
    out[#out + 1] = p and string.format("%s %.5f %.5f", name, p.x, p.y) or (name .. " gone")
end
local f = assert(io.open(RACE_OUT, "w"))
f:write(table.concat(out, "\n"))
f:close()
)lua";

// Steer right round the lorry, back left over the item car, and right again in quick jerks.
constexpr const char* kInput =
    "1.0 drag 0.3 640 200 900 200\n"
    "2.0 drag 0.3 900 200 500 200\n"
    "3.0 drag 0.1 500 200 800 200\n"
    "3.3 drag 0.1 800 200 600 200\n";

class RaceReplayTest : public test::RunnerGameTest {
  protected:
    RaceReplayTest() {
        const fs::path sample = test::SourceDir() / "samples/harbor/maps";
        fs::create_directories(src / "maps");
        for (const char* f :
             {"HarborRacing.prefab.json", "HarborRoad.prefab.json", "RaceCar.prefab.json",
              "TrafficCar.prefab.json", "ItemCar.prefab.json", "white.png"})
            fs::copy_file(sample / f, src / "maps" / f);
        Source("bundles.json", R"({"lua": "lua", "copy": ["game.json", "Scenes"],
            "bundles": [{"name": "racing", "files": ["maps/*.prefab.json",
                {"path": "maps/white.png", "settings": {"sprite": {"pixelsPerUnit": 4}}}]}]})");
        Source("game.json", R"({"name": "race", "startScene": "Scenes/start.json"})");
        Source("Scenes/start.json", kScene);
        Source("lua/Update/Patcher.lua", kPatcher);
        Source("lua/Main.lua", kMain);
        Source("lua/RaceEvents.lua", kEvents);
        WriteFile(dir.path() / "input.txt", kInput);
        auto packed = Pack();
        EXPECT_TRUE(packed.ok) << packed.error;
    }

    // One run of the race by the host's command (the host starts up once per process), from a
    // fresh data folder; answers what the probe wrote.
    std::string RunOnce(int n) {
        const std::string k = std::to_string(n);
        const fs::path out = dir.path() / ("race" + k + ".txt");
        const fs::path probe = dir.path() / ("probe" + k + ".lua");
        const fs::path logFile = dir.path() / ("log" + k + ".txt");
        WriteFile(probe, "RACE_OUT = [[" + out.string() + "]]\n" + kProbe);
        const std::string command = std::string("'") + CORVANTA_RUNNER_BIN + "' run '" +
                                    game.string() + "' --frames 400 --dt 0.05 --quiet --data '" +
                                    (dir.path() / ("data" + k)).string() + "' --input '" +
                                    (dir.path() / "input.txt").string() + "' --exec '" +
                                    probe.string() + "' --log '" + logFile.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << test::ReadFile(logFile);
        return test::ReadFile(out);
    }
};

}  // namespace

TEST_F(RaceReplayTest, TheSameTimelineGivesTheSameEventsAndEndPositions) {
    const std::string first = RunOnce(1);
    const std::string second = RunOnce(2);
    // The race happened: the drags moved the player and it met the lorry or the item car.
    EXPECT_NE(first.find("speeds"), std::string::npos) << first;
    EXPECT_NE(first.find("RaceCar(Clone)"), std::string::npos) << first;
    EXPECT_NE(first.find(" TrafficCar(Clone) "), std::string::npos) << first;
    EXPECT_EQ(first, second);
}
