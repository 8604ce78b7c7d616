#include "runner/Runner.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "boot/GameManager.h"
#include "boot/Host.h"
#include "core/AppConst.h"
#include "core/Main.h"
#include "core/ManagerName.h"
#include "packer/Packer.h"
#include "platform/device/AndroidActivity.h"
#include "platform/device/ExpansionFiles.h"
#include "platform/engine/Engine.h"
#include "platform/engine/audio/AudioSystem.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "platform/lua/LuaState.h"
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

using Clock = std::chrono::steady_clock;

// A line that must be seen once: through the log (console and log file) and, when the console
// is quiet, on stderr as well.
void Report(const RunOptions& o, eng::LogLevel level, const std::string& line) {
    eng::Log::Write(level, line);
    if (o.quiet) std::fprintf(stderr, "corvanta: %s\n", line.c_str());
}

// What keeps the start scene from booting the host, or "": the managers are added to the object
// named "GameManager", and its Main component starts them.
std::string BootObjectProblem() {
    auto hasMain = [](const eng::SceneObject& o) {
        for (const auto& c : o.Components())
            if (eng::ComponentRegistry::IsA(*c, Main::kTypeName)) return true;
        return false;
    };
    eng::SceneObject* game = eng::SceneObject::Find(ManagerName::Game);
    if (game && hasMain(*game)) return "";
    if (game)
        return "the start scene's \"GameManager\" object has no Main component: add "
               "{\"type\": \"Main\"} to its \"components\"";
    const eng::SceneObject* withMain = nullptr;
    for (eng::SceneObject* root : eng::Engine::Current().ActiveScene().RootObjects())
        root->VisitSubtree(true, [&](const eng::SceneObject& o) {
            if (!withMain && hasMain(o)) withMain = &o;
            return true;
        });
    if (withMain)
        return "the start scene's Main component is on \"" + withMain->Name() +
               "\", but the host adds its managers to the object named \"GameManager\": rename "
               "that object to \"GameManager\"";
    return "the start scene has no \"GameManager\" object with a Main component: add "
           "{\"name\": \"GameManager\", \"components\": [{\"type\": \"Main\"}]} to its "
           "\"objects\"";
}

// Notices the host's "Initialize OK!!!" line, which follows the patcher's OnResourceInited.
class HandOverSink final : public eng::LogSink {
  public:
    void Write(const eng::LogEntry& entry) override {
        if (entry.message == "Initialize OK!!!") handedOver = true;
    }
    std::atomic<bool> handedOver{false};
};

// The files below a folder with their write times and sizes.
using Snapshot = std::map<std::string, std::pair<fs::file_time_type, std::uintmax_t>>;

Snapshot TakeSnapshot(const std::string& dir) {
    Snapshot s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        s[it->path().string()] = {it->last_write_time(e), it->file_size(e)};
    }
    return s;
}

// Polls the source tree of a watched game a few times a second (real time).
class SourceWatch {
  public:
    explicit SourceWatch(std::string dir) : dir_(std::move(dir)), last_(TakeSnapshot(dir_)) {}
    const std::string& Dir() const { return dir_; }
    bool Changed() {
        auto now = Clock::now();
        if (now < nextPoll_) return false;
        nextPoll_ = now + std::chrono::milliseconds(200);
        Snapshot s = TakeSnapshot(dir_);
        if (s == last_) return false;
        last_ = std::move(s);
        return true;
    }
    // Waits until a file changes or the runner is stopped; true on a change.
    bool WaitForChange() {
        while (!g_interrupted) {
            if (Changed()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::string dir_;
    Snapshot last_;
    Clock::time_point nextPoll_{};
};

enum class RunEnd { Finished, Interrupted, SourceChanged };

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
    // The channel reaches SDKManager through the activity, as on a phone; until then (and off
    // Android) its values are the defaults, also in a second run of this process.
    SDKManager::currentChannel = 0;
    SDKManager::accountChannel = "zentrik";
    SDKManager::moneyChannel = "default";
    if (eng::Application::IsAndroid() && game.androidActivity)
        platform::device::AndroidActivity::Install(game.android);
    platform::device::ExpansionFiles::Configure(game.expansion);
    std::string endpoints = game.folder + "/endpoints.json";
    if (fs::exists(endpoints)) AppConst::LoadEndpoints(endpoints);
}

// The mix goes to the WAV file asked for and, in real time, to the sound device when there is
// one; otherwise nowhere (sources still keep time).
bool ConnectAudio(const RunOptions& options) {
    auto& audio = eng::AudioSystem::Current();
    std::string error;
    if (!options.audioOut.empty()) {
        auto file = eng::WavFileSink::Open(options.audioOut, eng::AudioSystem::kOutputRate,
                                           eng::AudioSystem::kOutputChannels, error);
        if (!file) {
            std::fprintf(stderr, "corvanta: %s\n", error.c_str());
            return false;
        }
        audio.AddSink(file);
        eng::Log::Info("Corvanta: recording the sound to " + options.audioOut);
    }
    if (!options.fixedDt) {
        if (auto device = eng::SdlAudioSink::Open(eng::AudioSystem::kOutputRate,
                                                  eng::AudioSystem::kOutputChannels, error))
            audio.AddSink(device);
        else
            eng::Log::Info("Corvanta: " + error + "; playing silently");
    }
    return true;
}

// One boot of the game, until the frame limit, the game's quit, a stop request, the end of the
// probe or (when watching) a change of the source tree.
int RunOnce(const RunOptions& options, SourceWatch* watch, RunEnd& end) {
    end = RunEnd::Finished;
    std::string error;
    auto game = LoadGameFolder(options.gameFolder, error);
    if (!game) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        return kRunBadInput;
    }
    for (const std::string& w : game->warnings) eng::Log::Warning(w);
    std::string dataFolder =
        options.dataFolder.empty() ? DefaultDataFolder(game->name) : options.dataFolder;
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (ec) {
        std::fprintf(stderr, "corvanta: cannot create the data folder %s: %s\n", dataFolder.c_str(),
                     ec.message().c_str());
        return kRunBadInput;
    }
    dataFolder = fs::absolute(dataFolder).lexically_normal().string();

    std::optional<InputTimeline> timeline;
    if (!options.inputFile.empty()) {
        timeline = InputTimeline::Load(options.inputFile, error);
        if (!timeline) {
            std::fprintf(stderr, "corvanta: %s\n", error.c_str());
            return kRunBadInput;
        }
    }

    eng::Engine engine;
    InstallHost();
    // A run starts the game afresh, also the second one in this process (--watch, tests).
    GameManager::initialize = false;
    ApplySettings(*game, dataFolder);
    eng::Time::SetFixedDeltaTime(game->fixedStep);
    if (!ConnectAudio(options)) return kRunBadInput;
    eng::Log::Info("Corvanta: running " + game->name + " from " + game->folder);

    // The patcher must exist before the state runs it; its hand-over is watched for.
    std::string bootError;
    std::optional<double> luaStartedAt;
    LuaManager::AddStartListener([&](platform::lua::LuaState& state) {
        luaStartedAt = eng::Time::TimeSinceStart();
        if (!state.ReadChunk("Update/Patcher.lua"))
            bootError =
                "the game's scripts have no Update/Patcher.lua: add lua/Update/Patcher.lua "
                "defining Main(language), which calls "
                "Corvanta.LuaHelper.GetGameManager():OnResourceInited(), and pack again";
    });
    auto handOver = std::make_shared<HandOverSink>();
    eng::Log::AddSink(handOver);
    std::unique_ptr<ProbeScript> probe;
    if (!options.execFile.empty()) {
        probe = std::make_unique<ProbeScript>(options.execFile);
        LuaManager::AddStartListener(
            [p = probe.get()](platform::lua::LuaState& state) { p->Start(state); });
    }
    struct ListenerGuard {
        std::shared_ptr<HandOverSink>& sink;
        ~ListenerGuard() {
            LuaManager::ClearStartListeners();
            eng::Log::RemoveSink(sink);
        }
    } listenerGuard{handOver};

    std::string scenePath = game->folder + "/" + game->startScene;
    if (!eng::SceneLoader::LoadSceneFile(scenePath, &error)) {
        Report(options, eng::LogLevel::Error, "Cannot load the start scene: " + error);
        return kRunFailed;
    }
    if (std::string problem = BootObjectProblem(); !problem.empty()) {
        Report(options, eng::LogLevel::Error, game->startScene + ": " + problem);
        return kRunFailed;
    }

    auto last = Clock::now();
    const auto frameBudget = std::chrono::duration<double>(
        1.0 / (game->targetFrameRate > 0 ? game->targetFrameRate : 60));
    long frame = 0;
    bool handOverWarned = false;
    for (;;) {
        if (options.frames && frame >= *options.frames) break;
        if (options.seconds && eng::Time::TimeSinceStart() + 1e-9 >= *options.seconds) break;
        if (engine.QuitRequested() || eng::Application::QuitRequested()) break;
        if (g_interrupted) {
            end = RunEnd::Interrupted;
            engine.Quit();
            break;
        }
        if (watch && watch->Changed()) {
            end = RunEnd::SourceChanged;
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
        if (!bootError.empty()) {
            Report(options, eng::LogLevel::Error, bootError);
            if (!engine.QuitRequested()) engine.Quit();
            return kRunFailed;
        }
        if (!handOverWarned && luaStartedAt && !handOver->handedOver &&
            eng::Time::TimeSinceStart() - *luaStartedAt >= kPatcherHandOverSeconds) {
            handOverWarned = true;
            eng::Log::Warning("Update/Patcher.lua has not called OnResourceInited after " +
                              std::to_string(static_cast<int>(kPatcherHandOverSeconds)) +
                              " s: the main script starts only once the patcher calls "
                              "Corvanta.LuaHelper.GetGameManager():OnResourceInited()");
        }
        if (probe && probe->Finished()) break;
    }
    int status = kRunOk;
    if (probe && end == RunEnd::Finished) {
        if (!probe->Started()) {
            Report(options, eng::LogLevel::Error,
                   "The probe script " + options.execFile + " never ran: no Lua state started");
            status = kProbeUnfinished;
        } else if (!probe->Finished()) {
            Report(options, eng::LogLevel::Error,
                   "The probe script " + options.execFile + " had not finished when the run " +
                       "ended after " + std::to_string(frame) + " frames");
            status = kProbeUnfinished;
        } else if (auto error = probe->Error()) {
            Report(options, eng::LogLevel::Error, "The probe script failed: " + *error);
            status = kRunFailed;
        }
    }
    if (!engine.QuitRequested()) engine.Quit();
    eng::Log::Info("Corvanta: stopped after " + std::to_string(frame) + " frames");
    return status;
}

// Packs the watched source tree into the game folder, rewriting only the changed bundles.
bool Repack(const RunOptions& options) {
    pack::PackOptions o;
    o.sourceDir = options.watchDir;
    o.gameDir = options.gameFolder;
    o.supportDir = fs::is_directory(options.supportDir) ? options.supportDir : "";
    o.keepUnchanged = true;
    o.warning = [](const std::string& line) { eng::Log::Warning(line); };
    pack::PackResult r = pack::Pack(o);
    if (!r.ok) {
        Report(options, eng::LogLevel::Error, "corvanta-pack: " + r.error);
        return false;
    }
    std::string changed;
    for (const std::string& b : r.changed) changed += (changed.empty() ? "" : ", ") + b;
    eng::Log::Info("Corvanta: packed " + options.watchDir +
                   (changed.empty() ? std::string(" (no bundle changed)")
                                    : " (changed bundles: " + changed + ")"));
    return true;
}

}  // namespace

void RequestStop() {
    g_interrupted = true;
}

int Run(const RunOptions& options) {
    g_interrupted = false;
    eng::Log::SetConsole(!options.quiet);
    std::shared_ptr<eng::FileLogSink> fileSink;
    if (!options.logFile.empty()) {
        fileSink = std::make_shared<eng::FileLogSink>(options.logFile);
        if (!fileSink->IsOpen()) {
            std::fprintf(stderr, "corvanta: cannot write the log file %s\n",
                         options.logFile.c_str());
            return kRunBadInput;
        }
        eng::Log::AddSink(fileSink);
    }
    struct SinkGuard {
        std::shared_ptr<eng::FileLogSink>& sink;
        ~SinkGuard() {
            if (sink) eng::Log::RemoveSink(sink);
        }
    } sinkGuard{fileSink};
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    RunEnd end;
    if (options.watchDir.empty()) return RunOnce(options, nullptr, end);

    // Watching: pack and run; on a change of the source tree the caller starts the process
    // afresh, which packs again and boots a new game (the host's state is per process).
    SourceWatch watch(options.watchDir);
    int status = kRunOk;
    if (Repack(options)) {
        status = RunOnce(options, &watch, end);
        if (end == RunEnd::Interrupted) return status;
        if (end == RunEnd::SourceChanged) {
            eng::Log::Info("Corvanta: " + watch.Dir() + " changed; restarting the game");
            return kRestart;
        }
    }
    eng::Log::Info("Corvanta: waiting for a change below " + watch.Dir() + " (Ctrl-C to stop)");
    if (!watch.WaitForChange()) return status;
    eng::Log::Info("Corvanta: " + watch.Dir() + " changed; restarting the game");
    return kRestart;
}

}  // namespace corvanta::runner
