/*
 * Packs a tiny game, runs it inside the test process and judges each run by its exit status and
 * the captured log. Checks that need the live game are written as a Lua probe, which ends the run
 * when it returns and fails it when it raises an error. The hot reload tests let the probe edit
 * the source tree the runner watches, then wait in Lua until the edit shows. The host starts once
 * per process, so a test can count on Lua in its first run only. The timeline tests at the end
 * need no game and parse input text directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/RunnerFixture.h"
#include "devserver/HttpService.h"
#include "runner/InputTimeline.h"

using namespace corvanta;
namespace fs = std::filesystem;
namespace eng = corvanta::platform::engine;

namespace {

using test::WriteFile;

// A tiny game: the patcher hands over at once, the main script records lifecycle calls.
class RunnerTest : public test::RunnerGameTest {
  protected:
    RunnerTest() {
        Source("bundles.json", R"({"lua": "lua", "copy": ["game.json", "Scenes"]})");
        Source("game.json", R"({"name": "tiny", "startScene": "Scenes/start.json"})");
        Source("Scenes/start.json",
               R"({"objects": [{"name": "GameManager", "components": [{"type": "Main"}]}]})");
        Source("lua/Update/Patcher.lua", kPatcher);
        // Keeping an existing calls table means that running the chunk again loses no records. The
        // focus value is joined to a string, which Lua refuses for a boolean, so it has to arrive
        // as a number: "focus 0" or "focus 1".
        Source("lua/Main.lua", R"(
            calls = calls or {}
            function Main() end
            function OnApplicationFocus(v) table.insert(calls, "focus " .. v) end
            function OnApplicationQuit() table.insert(calls, "quit") end)");
        Repack();
    }
    // A later Source() reaches the game only through another call of this, since runs read the
    // packed folder and not the source tree.
    void Repack() {
        auto packed = Pack();
        EXPECT_TRUE(packed.ok) << packed.error;
    }

    // Answers the runner's exit status. An empty probe or input leaves that option unset. The
    // frame limit bounds a probe that waits for something that never comes: 200 frames of 0.05 s
    // are ten seconds of game time.
    int Run(const std::string& probe, const std::string& input = "", long frames = 200) {
        runner::RunOptions o = Options(frames);
        if (!probe.empty()) {
            WriteFile(dir.path() / "probe.lua", probe);
            o.execFile = (dir.path() / "probe.lua").string();
        }
        if (!input.empty()) {
            WriteFile(dir.path() / "input.txt", input);
            o.inputFile = (dir.path() / "input.txt").string();
        }
        return runner::Run(o);
    }
};

}  // namespace

// The half second takes about ten frames, far fewer than the 200 allowed, so it is the probe's
// return that ends the run.
TEST_F(RunnerTest, ProbeWaitsOnTheFrameLoopAndEndsTheRun) {
    EXPECT_EQ(Run(R"(
        coroutine.waitUntil(function() return Corvanta.GameManager.initialize end)
        coroutine.wait(0.5)
        print_log("probe saw frame " .. Corvanta.Time.frameCount))"),
              0);
    EXPECT_TRUE(log->Contains("probe saw frame"));
    EXPECT_TRUE(log->Contains("Corvanta: stopped after"));
}

TEST_F(RunnerTest, AFailingProbeFailsTheRunWithItsTraceback) {
    // The error comes after a yield, so it must be caught when the coroutine is resumed, not just
    // when it starts. "probe.lua:2" shows that line numbers match the file.
    EXPECT_EQ(Run("coroutine.step(1)\nerror('probe broke')"), 1);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "probe.lua:2: probe broke"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "stack traceback"));
}

// Its own test: the host starts up once per process, so a second run here would start no Lua.
TEST_F(RunnerTest, AProbeStillRunningWhenTheRunEndsFailsTheRun) {
    // An unfinished probe has its own status, 3, apart from the 1 of a probe that raised an error.
    EXPECT_EQ(Run("while true do coroutine.step(1) end", "", 10), 3);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "had not finished when the run ended"));
}

TEST_F(RunnerTest, InputTimelineReachesTheScripts) {
    // calls is nil until Main.lua has run, hence the guard before its length is taken. The two
    // events lie 0.1 s apart, two steps, and must arrive in order; the assert prints what came
    // instead.
    EXPECT_EQ(Run(R"(
        coroutine.waitUntil(function() return calls and #calls >= 2 end)
        assert(calls[1] == "focus 0" and calls[2] == "focus 1", table.concat(calls, ","))
    )",
                  "0.5 focus false\n0.6 focus true\n"),
              0);
}

TEST_F(RunnerTest, TheSamplePatcherStartsWhenTheArchiveSizeCannotBeAsked) {
    // The update server lists a patch whose archive is not there: its size query fails, which
    // the download reports by isDone alone.
    fs::create_directories(dir.path() / "www");
    WriteFile(dir.path() / "www/version.txt", "2\n");
    WriteFile(dir.path() / "www/patch.txt", "patch.zip|0123456789abcdef0123456789abcdef|10\n");
    devserver::HttpOptions http;
    http.root = dir.path() / "www";
    devserver::HttpService server(http);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    std::ifstream in(test::SourceDir() / "samples/harbor/lua/Update/Patcher.lua");
    std::string patcher{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string endpoint = "Corvanta.AppConst.GetUpdateUrl";
    // Guards the replace below, which would throw if the sample no longer held this text.
    ASSERT_NE(patcher.find(endpoint), std::string::npos);
    // The call expression gives way to a quoted Lua string, so the patcher asks the local server.
    // Files under the www root are served below /files.
    patcher.replace(patcher.find(endpoint), endpoint.size(), "\"" + server.BaseUrl() + "/files\"");
    Source("lua/Update/Patcher.lua", patcher);
    // The constructor packed the stub patcher; this puts the sample's in its place.
    Repack();
    // The requests take real time while frames are merely counted, so the limit is large. The
    // probe ends the run as soon as the game is initialized.
    EXPECT_EQ(Run("coroutine.waitUntil(function() return Corvanta.GameManager.initialize end)", "",
                  100000),
              0);
    EXPECT_TRUE(log->Contains("starting with the shipped resources"));
    // Exactly one request: the size was asked for, and the failure was not retried.
    EXPECT_EQ(server.CountRequests("HEAD", "/files/patch.zip"), 1u);
    server.Stop();
}

// Edits made by the probe itself, while the game runs from the watched tree.
class HotReloadTest : public RunnerTest {
  protected:
    // The base constructor has already packed its own Main.lua, so the tree is packed again. The
    // require is what brings Greet into the running game before any edit.
    HotReloadTest() {
        Source("lua/Harbor/Greeter.lua", "function Greet() return 'old' end");
        Source("lua/Main.lua", "require('Harbor/Greeter')\nfunction Main() end");
        Repack();
    }
    // Runs the probe against the watched tree and answers the run's status. SRC gives the probe
    // the path it edits, in long brackets so that Lua reads backslashes literally. That extra
    // first line moves the probe's line numbers up by one. supportDir names the same scripts that
    // Pack() uses.
    int Watch(const std::string& probe) {
        runner::RunOptions o = Options(2000000);
        o.watchDir = src.string();
        o.hotReload = true;
        o.supportDir = (test::SourceDir() / "src/platform/lua/scripts").string();
        WriteFile(dir.path() / "probe.lua", "local SRC = [[" + src.string() + "]]\n" + probe);
        o.execFile = (dir.path() / "probe.lua").string();
        // A finished run under --watch waits for the next change; stop it then.
        std::atomic<bool> done{false};
        // Polls from a second thread because Run() blocks this one, so the log is read while the
        // game writes to it.
        std::thread stopper([&] {
            while (!done && !log->Contains("waiting for a change"))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runner::RequestStop();
        });
        const int status = runner::Run(o);
        // A run that ends in a restart may never log the line the stopper looks for; without this
        // flag, join() would then wait forever.
        done = true;
        stopper.join();
        return status;
    }
};

TEST_F(HotReloadTest, EditedScriptsRunAgainInTheRunningGame) {
    // The second edit defines Greet before it raises its error, so the new function is in place
    // although the reload failed. That is how the probe can wait for "newer" and show the game
    // still running.
    EXPECT_EQ(Watch(R"lua(
        coroutine.waitUntil(function() return Corvanta.GameManager.initialize end)
        assert(Greet() == "old")
        local f = assert(io.open(SRC .. "/lua/Harbor/Greeter.lua", "w"))
        f:write("function Greet() return 'new' end")
        f:close()
        coroutine.waitUntil(function() return Greet() == "new" end)
        -- A script error is reported and the game goes on.
        f = assert(io.open(SRC .. "/lua/Harbor/Greeter.lua", "w"))
        f:write("function Greet() return 'newer' end error('half-edited')")
        f:close()
        coroutine.waitUntil(function() return Greet() == "newer" end))lua"),
              0);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "更新文件：Harbor/Greeter.lua"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Corvanta: reloading failed:"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "half-edited"));
    EXPECT_FALSE(log->Contains("restarting the game"));
}

TEST_F(HotReloadTest, AnEditReplacesTheCopyADownloadedUpdateLeft) {
    // The player's folder holds the script bundle as an update would have left it.
    const fs::path downloaded = dir.path() / "data/StreamingAssets/lua/lua_harbor";
    // The path lies in the data folder that Options() hands to the run. If an edit renewed only
    // the game folder and this copy were still the one loaded, Greet() would stay "old" and the
    // probe would never finish.
    fs::create_directories(downloaded.parent_path());
    fs::copy_file(game / "StreamingAssets/lua/lua_harbor", downloaded);
    EXPECT_EQ(Watch(R"lua(
        coroutine.waitUntil(function() return Corvanta.GameManager.initialize end)
        assert(Greet() == "old")
        local f = assert(io.open(SRC .. "/lua/Harbor/Greeter.lua", "w"))
        f:write("function Greet() return 'new' end")
        f:close()
        coroutine.waitUntil(function() return Greet() == "new" end))lua"),
              0);
}

// Nothing loads New.lua, so there is no running script to renew. The probe loops without end,
// which leaves the restart as the way out of the run.
TEST_F(HotReloadTest, OtherChangesStillRestart) {
    EXPECT_EQ(Watch(R"lua(
        coroutine.waitUntil(function() return Corvanta.GameManager.initialize end)
        local f = assert(io.open(SRC .. "/lua/Harbor/New.lua", "w"))
        f:write("x = 1")
        f:close()
        while true do coroutine.step(1) end)lua"),
              runner::kRestart);
    EXPECT_TRUE(log->Contains("restarting the game"));
    EXPECT_FALSE(log->Contains("更新文件："));
}

TEST(InputTimeline, BadLinesNameTheirLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1 bogus", "1: unknown event \"bogus\""},
        {"# comment\n\n2 focus maybe", "3: focus takes true or false"},
        {"x focus true", "1: a line starts with the time"},
        {"1 down 0 10", "1: down takes a finger id and x y"},
        {"1 key nosuchkey", "1: unknown key"},
        {"1 quit now", "1: unexpected \"now\""},
        {"-1 quit", "1: the time must not be negative"},
        {"1 down -2 10 10", "1: a finger id must not be negative"},
        {"1 drag 0.5 10 10", "1: drag takes seconds, then two or more x y points"},
        {"1 drag 0.5 10 10 20 20 30", "1: drag points come as x y pairs"},
        {"1 drag 0.5 10 10 20 up", "1: unexpected \"up\""},
        {"1 drag 0 10 10 20 20", "1: drag lasts more than 0 and at most 600 seconds"},
        {"1 drag 1e9 10 10 20 20", "1: drag lasts more than 0"},
        {"1 longpress 0.5 10", "1: longpress takes seconds, then x y"},
        {"1 pinch 0.5 10 10 -5 20", "1: a pinch's gaps must be finite and not negative"},
        {"1 pinch 0.5 10 10 5 20 more", "1: unexpected \"more\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(runner::InputTimeline::Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    // Events are sorted by time, not kept in file order: 2, 1, 1.5 come out as tap, key, quit. A
    // comment may follow an event on its line.
    auto ok = runner::InputTimeline::Parse("2 quit\n1 tap 10 20  # first\n1.5 key escape", error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(ok->Events().size(), 3u);
    EXPECT_EQ(ok->Events()[0].kind, "tap");
    EXPECT_EQ(ok->Events()[2].kind, "quit");
}

TEST(InputTimeline, CompoundGesturesAreLaidOutAsFingerEvents) {
    std::string error;
    auto t = runner::InputTimeline::Parse(
        "1 drag 0.04 0 0 100 0 100 100\n3 pinch 0.02 50 50 10 30\n5 longpress 0.8 7 8", error);
    ASSERT_TRUE(t) << error;
    std::vector<std::string> got;
    // Each event becomes one line of text, so a failure shows the whole layout. The stream's six
    // significant digits hide rounding in times such as 1.02.
    for (const auto& e : t->Events()) {
        std::ostringstream line;
        line << e.time << " " << e.kind << " " << e.finger << " " << e.x << "," << e.y;
        got.push_back(line.str());
    }
    // The drag covers its 200-unit path at an even speed in two steps, then lifts.
    EXPECT_EQ(got,
              (std::vector<std::string>{"1 down 0 0,0", "1.02 move 0 100,0", "1.04 move 0 100,100",
                                        "1.06 up 0 100,100", "3 down 0 45,50", "3 down 1 55,50",
                                        "3.02 move 0 35,50", "3.02 move 1 65,50", "3.04 up 0 35,50",
                                        "3.04 up 1 65,50", "5 down 0 7,8", "5.8 up 0 7,8"}));
}
