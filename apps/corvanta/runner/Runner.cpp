#include "runner/Runner.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "boot/Host.h"
#include "core/AppConst.h"
#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "platform_services/SDKManager.h"
#include "runner/GameFolder.h"
#include "runner/InputTimeline.h"
#include "runner/ProbeScript.h"
#include "scripting/LuaManager.h"

namespace corvanta::runner {
namespace fs = std::filesystem;
namespace eng = corvanta::platform::engine;

namespace {

std::atomic<bool> g_interrupted{false};

void OnSignal(int) {
    g_interrupted = true;
}

std::string DefaultDataFolder(const std::string& game) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/corvanta/" + game;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/corvanta/" + game;
    return (fs::temp_directory_path() / "corvanta" / game).string();
}

void ApplySettings(const GameSettings& game, const std::string& dataFolder) {
    eng::Application::SetDataPath(game.folder);
    eng::Application::SetStreamingAssetsPath(game.folder + "/StreamingAssets");
    eng::Application::SetPersistentDataPath(dataFolder);
    eng::Application::SetTemporaryCachePath(dataFolder + "/cache");
    if (auto platform = eng::ParseRuntimePlatform(game.platform)) {
        eng::Application::SetPlatform(*platform);
    } else {
        eng::Log::Warning("Unknown platform \"" + game.platform + "\" in game.json; using Linux");
        eng::Application::SetPlatform(eng::RuntimePlatform::Linux);
    }
    eng::Application::SetLanguage(eng::ParseSystemLanguage(game.language));
    eng::Application::SetDeviceName(game.deviceName);
    eng::Application::SetDeviceModel(game.deviceModel);
    eng::Application::SetDeviceUniqueIdentifier(game.deviceId.empty() ? "corvanta-" + game.name
                                                                      : game.deviceId);
    eng::Application::SetTargetFrameRate(game.targetFrameRate);
    eng::Application::SetPlaying(true);
    eng::Screen::SetSize(game.screenWidth, game.screenHeight);
    eng::Screen::SetDpi(game.screenDpi);
    SDKManager::currentChannel = game.channel;
    std::string endpoints = game.folder + "/endpoints.json";
    if (fs::exists(endpoints)) AppConst::LoadEndpoints(endpoints);
}

}  // namespace

int Run(const RunOptions& options) {
    eng::Log::SetConsole(!options.quiet);
    std::shared_ptr<eng::FileLogSink> fileSink;
    if (!options.logFile.empty()) {
        fileSink = std::make_shared<eng::FileLogSink>(options.logFile);
        if (!fileSink->IsOpen()) {
            std::fprintf(stderr, "corvanta: cannot write the log file %s\n",
                         options.logFile.c_str());
            return 2;
        }
        eng::Log::AddSink(fileSink);
    }
    struct SinkGuard {
        std::shared_ptr<eng::FileLogSink>& sink;
        ~SinkGuard() {
            if (sink) eng::Log::RemoveSink(sink);
        }
    } sinkGuard{fileSink};

    std::string error;
    auto game = LoadGameFolder(options.gameFolder, error);
    if (!game) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        return 2;
    }
    std::string dataFolder =
        options.dataFolder.empty() ? DefaultDataFolder(game->name) : options.dataFolder;
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (ec) {
        std::fprintf(stderr, "corvanta: cannot create the data folder %s: %s\n", dataFolder.c_str(),
                     ec.message().c_str());
        return 2;
    }
    dataFolder = fs::absolute(dataFolder).lexically_normal().string();

    eng::Engine engine;
    InstallHost();
    ApplySettings(*game, dataFolder);
    eng::Time::SetFixedDeltaTime(game->fixedStep);
    eng::Log::Info("Corvanta: running " + game->name + " from " + game->folder);

    std::optional<InputTimeline> timeline;
    if (!options.inputFile.empty()) {
        timeline = InputTimeline::Load(options.inputFile, error);
        if (!timeline) {
            std::fprintf(stderr, "corvanta: %s\n", error.c_str());
            return 2;
        }
    }

    std::unique_ptr<ProbeScript> probe;
    if (!options.execFile.empty()) {
        probe = std::make_unique<ProbeScript>(options.execFile);
        LuaManager::AddStartListener(
            [p = probe.get()](platform::lua::LuaState& state) { p->Start(state); });
    }
    struct ListenerGuard {
        ~ListenerGuard() { LuaManager::ClearStartListeners(); }
    } listenerGuard;

    std::string scenePath = game->folder + "/" + game->startScene;
    if (!eng::SceneLoader::LoadSceneFile(scenePath, &error)) {
        eng::Log::Error("Cannot load the start scene: " + error);
        return 1;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const auto frameBudget = std::chrono::duration<double>(
        1.0 / (game->targetFrameRate > 0 ? game->targetFrameRate : 60));
    long frame = 0;
    for (;;) {
        if (options.frames && frame >= *options.frames) break;
        if (options.seconds && eng::Time::TimeSinceStart() + 1e-9 >= *options.seconds) break;
        if (engine.QuitRequested() || eng::Application::QuitRequested()) break;
        if (g_interrupted) {
            engine.Quit();
            break;
        }
        if (timeline) {
            timeline->Apply(engine, eng::Time::TimeSinceStart());
            if (engine.QuitRequested()) break;
        }
        float dt;
        if (options.fixedDt) {
            dt = *options.fixedDt;
        } else {
            std::this_thread::sleep_until(last + frameBudget);
            auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        engine.Step(dt);
        ++frame;
        if (probe && probe->Finished()) break;
    }
    int status = 0;
    if (probe) {
        if (!probe->Started()) {
            eng::Log::Error("The probe script " + options.execFile +
                            " never ran: no Lua state started");
            status = 3;
        } else if (!probe->Finished()) {
            eng::Log::Error("The probe script " + options.execFile +
                            " did not finish within the run");
            status = 3;
        } else if (auto error = probe->Error()) {
            eng::Log::Error("The probe script failed: " + *error);
            std::fprintf(stderr, "corvanta: probe script failed: %s\n", error->c_str());
            status = 1;
        }
    }
    if (!engine.QuitRequested()) engine.Quit();
    eng::Log::Info("Corvanta: stopped after " + std::to_string(frame) + " frames");
    return status;
}

}  // namespace corvanta::runner
