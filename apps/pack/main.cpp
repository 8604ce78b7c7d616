// corvanta-pack: builds a game folder (bundles, manifest, resources) from a game's source tree.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>

#include "boot/HostComponents.h"
#include "cli/CommandLine.h"
#include "packer/Packer.h"

#ifndef CORVANTA_SUPPORT_SCRIPTS
#define CORVANTA_SUPPORT_SCRIPTS ""
#endif

int main(int argc, char** argv) {
    CLI::App app{"corvanta-pack: builds a game folder from a source tree and its bundles.json",
                 "corvanta-pack"};
#ifdef CORVANTA_VERSION
    app.set_version_flag("--version", std::string("corvanta-pack ") + CORVANTA_VERSION);
#endif
    corvanta::pack::PackOptions options;
    // Set before the command line is read, so that --support can replace it.
    options.supportDir = CORVANTA_SUPPORT_SCRIPTS;
    bool quiet = false;
    app.add_option("SOURCE_DIR", options.sourceDir, "The game's source tree (holding bundles.json)")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("GAME_DIR", options.gameDir, "The game folder to build")->required();
    app.add_option("--support", options.supportDir,
                   "The binding layer's support scripts (default: those of this build)");
    app.add_option("--map", options.mapFile,
                   "The bundle map below SOURCE_DIR (default: bundles.json)");
    app.add_flag("--quiet", quiet, "Print nothing but errors");
    // A status means the program is to end now with that exit code; an empty answer means the
    // options are filled and packing goes on.
    if (auto status = corvanta::cli::Parse(app, argc, argv)) return *status;
    // Templates and scenes are checked against the component types the host registers.
    corvanta::RegisterHostComponents();
    // Warnings go to stderr and are set up whatever --quiet says; progress lines go to stdout and
    // are left unset by it.
    options.warning = [](const std::string& line) {
        std::fprintf(stderr, "corvanta-pack: warning: %s\n", line.c_str());
    };
    // Just the built-in default may be dropped for want of its folder. Another folder given with
    // --support stays set, and packing then fails on it if it does not exist.
    if (options.supportDir == CORVANTA_SUPPORT_SCRIPTS &&
        !std::filesystem::is_directory(options.supportDir))
        options.supportDir.clear();  // a build without support scripts packs the game's alone
    if (!quiet)
        options.progress = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    // Pack works by reference to these options and calls their callbacks while it runs, so both
    // must be complete by now.
    auto result = corvanta::pack::Pack(options);
    if (!result.ok) {
        std::fprintf(stderr, "corvanta-pack: %s\n", result.error.c_str());
        return 1;
    }
    // The extra one is the manifest bundle, which result.bundles leaves out: five bundles from the
    // map are reported as six.
    if (!quiet)
        std::printf("Packed %zu bundles into %s\n", result.bundles.size() + 1,
                    options.gameDir.c_str());
    return 0;
}
