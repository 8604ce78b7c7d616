// corvanta-devserver: the development server on loopback. Each service is a module of its own;
// this file only reads the options, starts the services and waits.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "devserver/DevServerOptions.h"
#include "devserver/FrameworkSocketServer.h"
#include "devserver/GameProtocolServer.h"
#include "devserver/HttpService.h"

namespace {
// Shared by the signal handler and the wait loop in main. The handler does nothing but store here,
// because little else may be done inside a signal handler.
std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop = true;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace corvanta::devserver;
    CLI::App app{"Corvanta development server (loopback only)"};
    GameServerOptions game;
    FrameworkSocketOptions socket;
    HttpOptions http;
    double seconds = 0;
    AddGameOptions(app, game);
    AddFrameworkSocketOptions(app, socket);
    AddHttpOptions(app, http);
    app.add_option("--seconds", seconds, "stop after this many seconds (0: run until interrupted)");
    CLI11_PARSE(app, argc, argv);

    std::string error;
    // The services live on main's stack, so they run until main returns and are then destroyed in
    // reverse order, HTTP first and the game service last. An early return on a failed start also
    // takes down what was started before it.
    GameProtocolServer gameServer(game);
    if (!gameServer.Start(error)) {
        std::fprintf(stderr, "game service: %s\n", error.c_str());
        return 1;
    }
    std::printf("game protocol on 127.0.0.1:%d\n", gameServer.Port());

    // Built even when the option is off, so that it outlives the if block below; without Start it
    // does not serve.
    FrameworkSocketServer socketServer(socket);
    if (socket.enabled) {
        if (!socketServer.Start(error)) {
            std::fprintf(stderr, "framework socket service: %s\n", error.c_str());
            return 1;
        }
        std::printf("framework socket on 127.0.0.1:%d\n", socketServer.Port());
    }

    // ---- Further services start here, each from its own module. ----
    HttpService httpService(http);
    if (!httpService.Start(error)) {
        std::fprintf(stderr, "HTTP service: %s\n", error.c_str());
        return 1;
    }
    std::printf("HTTP on %s\n", httpService.BaseUrl().c_str());
    // ---- End of further services. ----

    std::fflush(stdout);
    // Until here an interrupt ends the process in the default way, which lets a hanging start be
    // stopped.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Looked at about every 100 ms, so 0.25 seconds ends after the third sleep, at roughly 300
        // ms. Zero or a negative number leaves the signals as the way out.
        if (seconds > 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds))
            break;
    }
    return 0;
}
