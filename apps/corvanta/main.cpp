// corvanta: the command-line runner of the Corvanta host.
#include <CLI/CLI.hpp>

#include "runner/Runner.h"

int main(int argc, char** argv) {
    CLI::App app{"Corvanta: runs a Lua-scripted game folder headless"};
    app.require_subcommand(1);

    corvanta::runner::RunOptions options;
    long frames = 0;
    double seconds = 0;
    float dt = 0;
    CLI::App* run = app.add_subcommand("run", "Boot a game folder and step its frame loop");
    run->add_option("GAME_DIR", options.gameFolder, "The game folder (holding game.json)")
        ->required();
    auto* framesOpt =
        run->add_option("--frames", frames, "Stop after N frames")->check(CLI::PositiveNumber);
    auto* secondsOpt = run->add_option("--seconds", seconds, "Stop after this much game time")
                           ->check(CLI::PositiveNumber);
    auto* dtOpt =
        run->add_option("--dt", dt, "Step with a fixed time step (seconds) instead of real time")
            ->check(CLI::PositiveNumber);
    run->add_option("--data", options.dataFolder, "The persistent data folder");
    run->add_option("--log", options.logFile, "Also write the log, with levels, to this file");
    run->add_option("--exec", options.execFile,
                    "Run this Lua file in the game's Lua state as soon as it has started; the run "
                    "ends when it returns (status 0) or fails (status 1)")
        ->check(CLI::ExistingFile);
    run->add_option("--input", options.inputFile,
                    "An input timeline: focus, pause, quit, touches and keys at given times")
        ->check(CLI::ExistingFile);
    run->add_flag("--quiet", options.quiet, "Print no log lines on the console");

    CLI11_PARSE(app, argc, argv);
    if (*framesOpt) options.frames = frames;
    if (*secondsOpt) options.seconds = seconds;
    if (*dtOpt) options.fixedDt = dt;
    return corvanta::runner::Run(options);
}
