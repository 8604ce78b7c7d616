// The command-line runner: boots a game folder headless and steps the frame loop, with fixed
// steps for tests and CI or real time for interactive use.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::runner {

struct RunOptions {
    std::string gameFolder;
    std::string dataFolder;         // persistent data folder; empty: the per-user default
    std::string logFile;            // empty: no log file
    std::string execFile;           // a probe script run in the game's Lua state; empty: none
    std::string inputFile;          // an input timeline; empty: none
    std::optional<long> frames;     // stop after this many frames
    std::optional<double> seconds;  // stop after this much game time
    std::optional<float> fixedDt;   // step with this dt; otherwise real time
    bool quiet = false;             // no log lines on the console
    // The mix is also written to this WAV file; empty: not recorded. Run in real time, the mix
    // plays on the sound device when there is one.
    std::string audioOut;
    // The game's source tree: packed into gameFolder before the run; a change below it ends the
    // run with kRestart. Empty: run once.
    std::string watchDir;
    // With watchDir: a change to existing scripts below watchDir/lua only is repacked and the
    // changed files are run again in the running game (LuaReloadHelper) instead of a restart.
    bool hotReload = false;
    std::string supportDir;  // the binding layer's support scripts, for repacking
    // PNG files of the screen after the given frames (1 = the first frame).
    std::vector<std::pair<long, std::string>> snapshots;
    bool window = false;     // show the screen in a desktop window
    std::string recordFile;  // with a window: the input it received, as an input timeline
};

// Parses "FRAME:FILE.png"; nothing and `error` when it is not that.
std::optional<std::pair<long, std::string>> ParseSnapshot(const std::string& text,
                                                          std::string& error);

// Exit statuses of a run.
constexpr int kRunOk = 0;
constexpr int kRunFailed = 1;    // the game could not boot, or the probe script failed
constexpr int kRunBadInput = 2;  // bad command line, game folder or input timeline
constexpr int kProbeUnfinished = 3;
// With a watched source tree: the tree changed and the game has been repacked; the process
// starts itself again to boot the new game.
constexpr int kRestart = -1;

// How long the patcher may take before the runner warns that it has not handed over.
constexpr double kPatcherHandOverSeconds = 5.0;

// Runs the game; answers the process exit status.
int Run(const RunOptions& options);

// Asks a run (in any thread) to stop after its current frame, as Ctrl-C does.
void RequestStop();

}  // namespace corvanta::runner
