// Boot time of the sample game: from starting the runner process to the main script's Main,
// against the time to read and inflate the bytes of the same bundles. Both are wall-clock times
// (the boot runs in another process); the ratio to quote is the median of paired repetitions
// (scripts/bench-ratios boot).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/system/TimeZone.h"
#include "platform/net/ZipArchive.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

const std::string kBuild = CORVANTA_BUILD_DIR;
const std::string kGame = kBuild + "/games/harbor";

// A probe that ends the run as soon as the main script has run.
std::string ProbePath() {
    static const std::string path = [] {
        std::string p = (fs::temp_directory_path() / "corvanta-boot-probe.lua").string();
        std::ofstream(p)
            << "coroutine.waitUntil(function() return Corvanta.GameManager.initialize end)\n";
        return p;
    }();
    return path;
}

int RunToMain() {
    static const std::string data = (fs::temp_directory_path() / "corvanta-boot-data").string();
    std::vector<std::string> args = {kBuild + "/bin/corvanta",
                                     "run",
                                     kGame,
                                     "--dt",
                                     "0.02",
                                     "--frames",
                                     "600",
                                     "--quiet",
                                     "--data",
                                     data,
                                     "--exec",
                                     ProbePath()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_BootToMainScript(benchmark::State& state) {
    for (auto _ : state) {
        if (RunToMain() != 0) {
            state.SkipWithError("the runner did not reach the main script");
            break;
        }
    }
}
BENCHMARK(BM_BootToMainScript)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading and inflating every entry of every bundle the boot opens, in a process set up as the
// runner's engine sets up its own (the time zone pinned).
void BM_ReadAndInflateBundles(benchmark::State& state) {
    corvanta::platform::engine::PinLocalTimeZone();
    std::vector<std::string> bundles;
    for (const auto& e : fs::recursive_directory_iterator(kGame + "/StreamingAssets"))
        if (e.is_regular_file()) bundles.push_back(e.path().string());
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : bundles) {
            corvanta::platform::net::ZipArchive zip;
            std::string error;
            if (!zip.OpenFile(path, error)) continue;
            std::vector<std::uint8_t> out;
            for (std::size_t i = 0; i < zip.EntryCount(); ++i) {
                zip.ReadEntry(i, out, error);
                bytes += out.size();
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadAndInflateBundles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
