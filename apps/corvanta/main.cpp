// corvanta: the command-line runner of the Corvanta host.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "runner/NewGame.h"
#include "runner/Runner.h"

#ifndef CORVANTA_VERSION
#define CORVANTA_VERSION "unknown"
#endif
#ifndef CORVANTA_SUPPORT_SCRIPTS
#define CORVANTA_SUPPORT_SCRIPTS ""
#endif

// Declares the options, parses them, then makes the checks that need more than one option or a
// parser of their own before Run gets the options. The status is the one Parse answers, 2 for a
// request that cannot be carried out, or whatever Run returns.
int main(int argc, char** argv) {
    CLI::App app{"Corvanta: runs a Lua-scripted game folder headless", "corvanta"};
    // A bare "corvanta" is therefore a parse error and exits with status 2.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("corvanta ") + CORVANTA_VERSION);

    corvanta::runner::RunOptions options;
    options.supportDir = CORVANTA_SUPPORT_SCRIPTS;
    // These three are parsed into locals and copied into the options below only when given, so an
    // option left out keeps the default of RunOptions instead of becoming 0.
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
    run->add_option("--watch", options.watchDir,
                    "The game's source tree: repack the changed bundles into GAME_DIR and restart "
                    "the game whenever a file below it changes (until Ctrl-C)")
        ->check(CLI::ExistingDirectory);
    // The needs() call looks "--watch" up by name among the options declared so far, so --watch
    // has to be added before this flag.
    run->add_flag("--hot-reload", options.hotReload,
                  "With --watch: when only existing scripts below SRC_DIR/lua changed, repack "
                  "them and run them again in the running game instead of restarting it")
        ->needs("--watch");
    run->add_option("--audio-out", options.audioOut,
                    "Also write what the game plays (the mix, 48 kHz stereo) to this WAV file");
    run->add_flag("--quiet", options.quiet, "Print no log lines on the console");
    // Collected as raw text first; ParseSnapshot turns each entry into a snapshot once the command
    // line has been accepted.
    std::vector<std::string> snapshotArgs;
    run->add_option("--snapshot", snapshotArgs,
                    "FRAME:FILE.png: write the screen after that frame (repeatable)");
    run->add_flag("--window", options.window,
                  "Show the screen in a desktop window: the mouse is touch 0, keys are key input, "
                  "closing the window quits");
    auto* recordOpt = run->add_option(
        "--record", options.recordFile,
        "With --window: write the input the window received as an input timeline for --input");

    std::string newFolder;
    CLI::App* create =
        app.add_subcommand("new", "Write the source tree of a minimal game that packs and runs");
    create->add_option("DIR", newFolder, "The folder to create (new or empty)")->required();

    // The variables bound above hold their values only after this call. Help, --version and a bad
    // command line all leave here.
    if (auto status = corvanta::cli::Parse(app, argc, argv)) return *status;
    // An App tests true when its subcommand was on the command line. One subcommand is required,
    // so past this block it is "run".
    if (*create) {
        std::string error;
        if (!corvanta::runner::WriteNewGame(newFolder, error)) {
            std::fprintf(stderr, "corvanta: %s\n", error.c_str());
            return corvanta::cli::kBadCommandLine;
        }
        // With DIR "demo" this suggests packing demo into demo-game and then running demo-game.
        std::printf(
            "Wrote a new game into %s. Pack it and run it:\n"
            "  corvanta-pack %s %s-game\n  corvanta run %s-game\n",
            newFolder.c_str(), newFolder.c_str(), newFolder.c_str(), newFolder.c_str());
        return 0;
    }
    // The first malformed entry ends the program before any game is booted.
    for (const std::string& text : snapshotArgs) {
        std::string error;
        auto snapshot = corvanta::runner::ParseSnapshot(text, error);
        if (!snapshot) {
            std::fprintf(stderr, "corvanta: %s\n", error.c_str());
            return corvanta::cli::kBadCommandLine;
        }
        options.snapshots.push_back(*snapshot);
    }
    // An Option tests true when it was given, so this catches --record without --window, which
    // would have no input to write.
    if (*recordOpt && !options.window) {
        std::fprintf(stderr, "corvanta: --record needs --window (it records the window's input)\n");
        return corvanta::cli::kBadCommandLine;
    }
    if (*framesOpt) options.frames = frames;
    if (*secondsOpt) options.seconds = seconds;
    if (*dtOpt) options.fixedDt = dt;
    int status = corvanta::runner::Run(options);
    if (status == corvanta::runner::kRestart) {
        // A fresh process boots the repacked game: the host keeps its state per process.
        std::fflush(nullptr);
        // Returns only when it fails. The link names the running binary whatever argv[0] says, and
        // passing argv on unchanged makes the new process parse the same options. The flush comes
        // first because exec discards whatever is still buffered in stdio.
        execv("/proc/self/exe", argv);
        std::perror("corvanta: cannot restart");
        return corvanta::runner::kRunFailed;
    }
    return status;
}
