#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boot/Host.h"
#include "packer/Packer.h"
#include "platform/engine/system/Log.h"
#include "runner/NewGame.h"
#include "runner/Runner.h"
#include "support/TestSupport.h"

using namespace corvanta;
namespace fs = std::filesystem;
namespace eng = corvanta::platform::engine;

namespace {

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The tree `corvanta new` writes, packed by the packer and run by the runner in-process.
class FirstGameTest : public ::testing::Test {
  protected:
    FirstGameTest() {
        eng::Log::SetConsole(false);
        log = eng::TestLogSink::Install();
        InstallHost();
        std::string error;
        EXPECT_TRUE(runner::WriteNewGame(src.string(), error)) << error;
    }
    ~FirstGameTest() override {
        if (HasFailure())
            for (const auto& e : log->Entries())
                std::fprintf(stderr, "[%s] %s\n", eng::LogLevelName(e.level), e.message.c_str());
        eng::Log::RemoveSink(log);
    }
    pack::PackResult Pack() {
        pack::PackOptions o{src.string(),
                            game.string(),
                            (test::SourceDir() / "src/platform/lua/scripts").string(),
                            {}};
        return pack::Pack(o);
    }
    int Run(const std::string& folder, const std::string& probe = "", long frames = 200) {
        runner::RunOptions o;
        o.gameFolder = folder;
        o.dataFolder = (dir.path() / "data").string();
        o.frames = frames;
        o.fixedDt = 0.05f;
        o.quiet = true;
        if (!probe.empty()) {
            Write(dir.path() / "probe.lua", probe);
            o.execFile = (dir.path() / "probe.lua").string();
        }
        return runner::Run(o);
    }

    std::shared_ptr<eng::TestLogSink> log;
    test::TempDir dir;
    fs::path src = dir.path() / "mygame";
    fs::path game = dir.path() / "mygame-game";
};

}  // namespace

TEST_F(FirstGameTest, TheNewGamePacksAndRunsWithoutAWarning) {
    auto packed = Pack();
    ASSERT_TRUE(packed.ok) << packed.error;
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
        fs::remove_all(src);
        std::string error;
        ASSERT_TRUE(runner::WriteNewGame(src.string(), error)) << error;
        if (*c.text)
            Write(src / c.file, c.text);
        else
            fs::remove(src / c.file);
        auto packed = Pack();
        ASSERT_TRUE(packed.ok) << packed.error;
        log->Clear();
        EXPECT_EQ(Run(game.string(), "", 20), runner::kRunFailed) << c.expected;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, c.expected)) << c.expected;
    }
}

TEST_F(FirstGameTest, APatcherThatNeverHandsOverIsWarnedAboutOnce) {
    Write(src / "lua/Update/Patcher.lua", "function Main(language) end");
    ASSERT_TRUE(Pack().ok);
    EXPECT_EQ(Run(game.string(), "", 200), runner::kRunOk);  // 10 s of game time
    std::size_t warned = 0;
    for (const auto& m : log->Messages(eng::LogLevel::Warning))
        warned += m.find("has not called OnResourceInited after 5 s") != std::string::npos;
    EXPECT_EQ(warned, 1u);
}

TEST_F(FirstGameTest, AMissedAssetNamesTheClosestOnes) {
    std::string main = R"(
        function Main()
            Corvanta.LuaHelper.GetResManager():LoadPrefab("game@assets/Lamb", function(t) end)
        end)";
    Write(src / "lua/Main.lua", main);
    ASSERT_TRUE(Pack().ok);
    EXPECT_EQ(Run(game.string(), "", 40), runner::kRunOk);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "bundle game holds no GameObject named 'lamb' "
                              "(closest: Lamp)"));
}
