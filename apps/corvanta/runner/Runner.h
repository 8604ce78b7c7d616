// The command-line runner: boots a game folder headless and steps the frame loop, with fixed
// steps for tests and CI or real time for interactive use.
#pragma once

#include <optional>
#include <string>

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
};

// Runs the game; answers the process exit status.
int Run(const RunOptions& options);

}  // namespace corvanta::runner
