/*
 * Binds command-line switches to the fields of two option structures, which keep their defaults
 * for switches that are not given. CLI11 holds references to those fields and writes them while
 * parsing, so both structures must outlive the parse.
 */
#include "devserver/DevServerOptions.h"

#include <CLI/CLI.hpp>

#include <map>

namespace corvanta::devserver {

void AddGameOptions(CLI::App& app, GameServerOptions& o) {
    app.add_option("--game-port", o.port, "game protocol port on loopback (0: any free port)");
    const std::map<std::string, GameMode> modes{{"echo", GameMode::Echo},
                                                {"scripted", GameMode::Scripted}};
    // The transformer replaces the typed word with its enum value, whatever its case, and rejects
    // words that are not in the map.
    app.add_option("--game-mode", o.mode, "echo | scripted (log-in reply and pushed notices)")
        ->transform(CLI::CheckedTransformer(modes, CLI::ignore_case));
    app.add_flag("--game-gzip", o.gzipReplies, "gzip every reply body");
    app.add_option("--game-notice-seconds", o.noticeSeconds,
                   "seconds between pushed notices in scripted mode")
        ->check(CLI::PositiveNumber);
    app.add_option("--fault-delay-ms", o.faults.delayMs, "wait this long before each packet")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fault-drop-after", o.faults.dropAfterBytes,
                   "close a connection after sending this many bytes (0: never)");
    app.add_flag("--fault-split-bytes", o.faults.splitBytes,
                 "send every packet one byte at a time");
    app.add_flag("--fault-corrupt-gzip", o.faults.corruptGzip,
                 "damage every gzip body so it fails its checksum");
}

void AddFrameworkSocketOptions(CLI::App& app, FrameworkSocketOptions& o) {
    app.add_option(
        "--socket-port", o.port,
        "framework socket (2-byte length frames, echoed) port on loopback (0: any free)");
    // The leading ! makes this a negative flag: giving --no-socket stores false in enabled.
    app.add_flag("!--no-socket", o.enabled, "do not start the framework socket service");
}

}  // namespace corvanta::devserver
