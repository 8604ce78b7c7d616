// A game for the runner's tests: a source tree written by the test, packed by the real packer
// into a game folder beside it, with the host installed and the log captured (and printed when
// the test fails: the game's log explains most failures).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "boot/Host.h"
#include "packer/Packer.h"
#include "platform/engine/system/Log.h"
#include "runner/Runner.h"
#include "support/TestSupport.h"

namespace corvanta::test {

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RunnerGameTest : public ::testing::Test {
  protected:
    // The patcher of a game that has nothing to update: it hands over to the main script at once.
    static constexpr const char* kPatcher =
        "function Main(l) Corvanta.LuaHelper.GetGameManager():OnResourceInited() end";

    RunnerGameTest() {
        platform::engine::Log::SetConsole(false);
        log = platform::engine::TestLogSink::Install();
        InstallHost();  // the packer checks the scene's component types
    }
    ~RunnerGameTest() override {
        if (HasFailure())
            for (const auto& e : log->Entries())
                std::fprintf(stderr, "[%s] %s\n", platform::engine::LogLevelName(e.level),
                             e.message.c_str());
        platform::engine::Log::RemoveSink(log);
    }

    // A file of the source tree.
    void Source(const std::string& relativePath, const std::string& text) {
        WriteFile(src / relativePath, text);
    }
    // Packs the source tree into the game folder, with the binding layer's support scripts.
    pack::PackResult Pack() {
        return pack::Pack(
            {src.string(), game.string(), (SourceDir() / "src/platform/lua/scripts").string(), {}});
    }
    // A run of the game folder in fixed steps of 0.05 s, quiet, with its own data folder.
    runner::RunOptions Options(long frames) const {
        runner::RunOptions o;
        o.gameFolder = game.string();
        o.dataFolder = (dir.path() / "data").string();
        o.frames = frames;
        o.fixedDt = 0.05f;
        o.quiet = true;
        return o;
    }

    std::shared_ptr<platform::engine::TestLogSink> log;
    TempDir dir;
    std::filesystem::path src = dir.path() / "src";
    std::filesystem::path game = dir.path() / "game";
};

}  // namespace corvanta::test
