/*
 * Checks that a freshly generated game works end to end and that common ways of breaking it are
 * reported clearly. The fixture generates a project; a test edits its sources if it needs to,
 * packs them, then runs the packed folder and reads the captured log. That order matters, since a
 * run of the packed folder does not see later source edits. The exit code tells how the run ended
 * and the log tells why.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/RunnerFixture.h"
#include "platform/engine/system/Log.h"
#include "runner/NewGame.h"
#include "runner/Runner.h"
#include "support/TestSupport.h"

using namespace corvanta;
namespace fs = std::filesystem;
namespace eng = corvanta::platform::engine;

namespace {

using test::WriteFile;

// The tree `corvanta new` writes, packed by the packer and run by the runner in-process.
class FirstGameTest : public test::RunnerGameTest {
  protected:
    // ASSERT macros return from the function and cannot be used in a constructor, so EXPECT
    // records a failure here and the test body still runs. The paths are inherited members, hence
    // the assignments in the body.
    FirstGameTest() {
        src = dir.path() / "mygame";  // the new game is named after its folder
        game = dir.path() / "mygame-game";
        std::string error;
        EXPECT_TRUE(runner::WriteNewGame(src.string(), error)) << error;
    }
    // A probe is Lua source, saved to a file and handed to the runner as its exec file; an empty
    // one leaves that option as Options(frames) set it.
    int Run(const std::string& folder, const std::string& probe = "", long frames = 200) {
        runner::RunOptions o = Options(frames);
        o.gameFolder = folder;
        if (!probe.empty()) {
            WriteFile(dir.path() / "probe.lua", probe);
            o.execFile = (dir.path() / "probe.lua").string();
        }
        return runner::Run(o);
    }
};

}  // namespace

TEST_F(FirstGameTest, TheNewGamePacksAndRunsWithoutAWarning) {
    auto packed = Pack();
    ASSERT_TRUE(packed.ok) << packed.error;
    // The probe waits for the boot flag and then half a second more, about 10 frames at 20 frames
    // per game second, which gives Main time to write the lines checked below.
    EXPECT_EQ(Run(game.string(), R"(
        coroutine.waitUntil(function() return Corvanta.GameManager.initialize end)
        coroutine.wait(0.5))"),
              runner::kRunOk);
    EXPECT_TRUE(log->Contains("Main: mygame is running"));
    EXPECT_TRUE(log->Contains("Main: placed Lamp(Clone)"));
    EXPECT_TRUE(log->Contains("Main: hello from mygame"));
    // Every hook the host calls is defined and the start scene listens for the boot's end.
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 0u);
    EXPECT_FALSE(log->Contains("not found!"));
    std::string error;
    EXPECT_FALSE(runner::WriteNewGame(src.string(), error));  // never over an existing game
    EXPECT_NE(error.find("is not empty"), std::string::npos);
}

TEST_F(FirstGameTest, BootProblemsEndTheRunWithOneLineSayingWhatToDo) {
    // The source folder itself is not a game folder.
    EXPECT_EQ(Run(src.string()), runner::kRunBadInput);

    // An empty text deletes the file instead of replacing it; expected is a fragment of the logged
    // error.
    struct Case {
        const char* file;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Scenes/start.json",
         R"({"objects": [{"name": "Boot", "components": [{"type": "Main"}]}]})",
         "Main component is on \"Boot\""},
        {"Scenes/start.json", R"({"objects": []})", "has no \"GameManager\" object"},
        {"Scenes/start.json", R"({"objects": [{"name": "GameManager"}]})", "has no Main component"},
        {"lua/Update/Patcher.lua", "", "have no Update/Patcher.lua"},
    };
    for (const auto& c : cases) {
        // WriteNewGame refuses a folder that is not empty, so the old project goes first. This
        // also keeps one case's damage out of the next.
        fs::remove_all(src);
        std::string error;
        ASSERT_TRUE(runner::WriteNewGame(src.string(), error)) << error;
        if (*c.text)
            Source(c.file, c.text);
        else
            fs::remove(src / c.file);
        auto packed = Pack();
        // These mistakes pass the packer and surface at boot, so packing has to succeed here.
        ASSERT_TRUE(packed.ok) << packed.error;
        // Without this, a message left by an earlier case could satisfy the check.
        log->Clear();
        EXPECT_EQ(Run(game.string(), "", 20), runner::kRunFailed) << c.expected;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, c.expected)) << c.expected;
    }
}

TEST_F(FirstGameTest, APatcherThatNeverHandsOverIsWarnedAboutOnce) {
    Source("lua/Update/Patcher.lua", "function Main(language) end");
    ASSERT_TRUE(Pack().ok);
    // The run lasts twice the 5 s limit, so a warning that repeated would be counted again.
    EXPECT_EQ(Run(game.string(), "", 200), runner::kRunOk);  // 10 s of game time
    std::size_t warned = 0;
    for (const auto& m : log->Messages(eng::LogLevel::Warning))
        warned += m.find("has not called OnResourceInited after 5 s") != std::string::npos;
    EXPECT_EQ(warned, 1u);
}

TEST_F(FirstGameTest, AMissedAssetNamesTheClosestOnes) {
    // Lamb is one letter off the new game's Lamp. The miss is a warning, so the run still ends
    // with kRunOk, and the message shows the name in lower case.
    std::string main = R"(
        function Main()
            Corvanta.LuaHelper.GetResManager():LoadPrefab("game@assets/Lamb", function(t) end)
        end)";
    Source("lua/Main.lua", main);
    ASSERT_TRUE(Pack().ok);
    EXPECT_EQ(Run(game.string(), "", 40), runner::kRunOk);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "bundle game holds no GameObject named 'lamb' "
                              "(closest: Lamp)"));
}
