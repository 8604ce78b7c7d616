// Options of the development server's game-protocol and framework-socket services, and the
// command-line switches that set them.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace corvanta::devserver {

enum class GameMode {
    Echo,      // every request answered with its own event id, call id and body
    Scripted,  // the sample game's small protocol: log-in reply and pushed notices
};

// Event ids of the scripted mode, agreed with the sample game's scripts.
struct GameEvents {
    static constexpr int Login = 1001;   // request: player name; reply: JSON welcome
    static constexpr int Notice = 2001;  // pushed after log-in: JSON notice, call id -1
};

// Faults the game service can inject into what it sends.
struct GameFaults {
    int delayMs = 0;                   // wait before each packet
    std::uint64_t dropAfterBytes = 0;  // 0: never; else close the connection after this many
    bool splitBytes = false;           // send every packet one byte at a time
    bool corruptGzip = false;          // damage every gzip body (its checksum no longer matches)
};

struct GameServerOptions {
    int port = 0;  // 0: any free port; the service always binds 127.0.0.1
    GameMode mode = GameMode::Echo;
    bool gzipReplies = false;  // gzip every reply body (otherwise only answers to gzip requests)
    double noticeSeconds = 3.0;
    GameFaults faults;
};

struct FrameworkSocketOptions {
    int port = 0;  // 0: any free port; loopback only
    bool enabled = true;
};

// Adds the --game-* and --socket-* options.
void AddGameOptions(CLI::App& app, GameServerOptions& options);
void AddFrameworkSocketOptions(CLI::App& app, FrameworkSocketOptions& options);

}  // namespace corvanta::devserver
