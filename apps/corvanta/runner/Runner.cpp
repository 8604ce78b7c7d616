/*
 * Runs a packed game from boot to shutdown and turns the way it ended into a status code. Run sets
 * up logging and signals, then calls RunOnce, which applies the game's settings, registers its
 * listeners, loads the start scene and steps the engine frame by frame. With a watched source
 * tree, Run packs the tree first and hands RunOnce a SourceWatch; script edits may be reloaded in
 * place, while other changes return kRestart to the caller. A stop request travels through one
 * shared flag, which the frame loop and the waiting loop poll.
 */
#include "runner/Runner.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "boot/GameManager.h"
#include "boot/Host.h"
#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/Main.h"
#include "core/ManagerName.h"
#include "packer/Packer.h"
#include "platform/device/AndroidActivity.h"
#include "platform/device/ExpansionFiles.h"
#include "platform/engine/Engine.h"
#include "platform/engine/audio/AudioSystem.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderSystem.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/social/Social.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "platform/lua/LuaState.h"
#include "platform_services/SDKManager.h"
#include "runner/DesktopWindow.h"
#include "runner/GameFolder.h"
#include "runner/InputTimeline.h"
#include "runner/ProbeScript.h"
#include "scripting/LuaLoader.h"
#include "scripting/LuaManager.h"
#include "scripting/LuaReloadHelper.h"

namespace corvanta::runner {
namespace fs = std::filesystem;
namespace eng = corvanta::platform::engine;

namespace {

// Set by the signal handler and by RequestStop. Run clears it on entry, so a stop that ended one
// run does not end the next one in the same process.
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
    // The three failures are told apart because each needs a different remedy: the right object
    // without Main, Main on another object, or no Main at all.
    eng::SceneObject* game = eng::SceneObject::Find(ManagerName::Game);
    if (game && hasMain(*game)) return "";
    if (game)
        return "the start scene's \"GameManager\" object has no Main component: add "
               "{\"type\": \"Main\"} to its \"components\"";
    const eng::SceneObject* withMain = nullptr;
    // Walks the whole scene, but keeps the first object found with a Main component, which is the
    // one the message names.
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
        // Compares the whole message. Should the host's wording change, handedOver would stay
        // false and RunOnce would warn about a patcher that did hand over.
        if (entry.message == "Initialize OK!!!") handedOver = true;
    }
    std::atomic<bool> handedOver{false};
};

// The files below a folder with their write times and sizes.
using Snapshot = std::map<std::string, std::pair<fs::file_time_type, std::uintmax_t>>;

// Uses the error_code overloads throughout, since files can vanish while the tree is walked, for
// instance when an editor saves by renaming, and an exception here would end the game. A folder
// that cannot be opened gives an empty snapshot.
Snapshot TakeSnapshot(const std::string& dir) {
    Snapshot s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e;
        // Folders are left out, so a folder's own write time does not count as a change.
        if (!it->is_regular_file(e)) continue;
        // The map sorts by path, which OnlyScriptsEdited relies on to walk two snapshots in step.
        s[it->path().string()] = {it->last_write_time(e), it->file_size(e)};
    }
    return s;
}

// Polls the source tree of a watched game a few times a second (real time).
class SourceWatch {
  public:
    // The first snapshot reads dir_, not the parameter, which has been moved from by then. This
    // needs dir_ to stay declared before last_, as members are initialised in the order of their
    // declaration.
    explicit SourceWatch(std::string dir) : dir_(std::move(dir)), last_(TakeSnapshot(dir_)) {}
    const std::string& Dir() const { return dir_; }
    // Reports a change once: the new snapshot becomes the baseline. Between polls it returns false
    // without looking, so an edit made 10 ms after a poll shows up in the first call at least 200
    // ms after that poll. The first call polls at once, as nextPoll_ starts at the clock's epoch.
    bool Changed() {
        auto now = Clock::now();
        if (now < nextPoll_) return false;
        nextPoll_ = now + std::chrono::milliseconds(200);
        Snapshot s = TakeSnapshot(dir_);
        if (s == last_) return false;
        // Must be worked out before last_ is overwritten, as it compares the old snapshot with the
        // new one.
        onlyScriptsEdited_ = OnlyScriptsEdited(last_, s);
        last_ = std::move(s);
        return true;
    }
    // Whether the last change only edited scripts that were there before, below the script
    // folder: what a reload in place can take.
    bool OnlyScriptsEdited() const { return onlyScriptsEdited_; }
    // Waits until a file changes or the runner is stopped; true on a change.
    bool WaitForChange() {
        // The sleep is shorter than the poll interval, so a stop request is noticed soon without
        // scanning the tree more often.
        while (!g_interrupted) {
            if (Changed()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    // With dir_ "src", an edit of src/lua/Main.lua gives true; an edit of src/game.json or
    // src/lua/data.json gives false. An added or deleted file changes the size, and a renamed one
    // keeps the size but shows up as differing keys.
    bool OnlyScriptsEdited(const Snapshot& before, const Snapshot& after) const {
        if (before.size() != after.size()) return false;
        // The closing slash keeps a sibling such as lua2/a.lua from matching the prefix.
        const std::string scripts = (fs::path(dir_) / "lua").string() + "/";
        for (auto b = before.begin(), a = after.begin(); b != before.end(); ++b, ++a) {
            if (b->first != a->first) return false;  // a file came or went
            if (b->second == a->second) continue;
            if (a->first.compare(0, scripts.size(), scripts) != 0 ||
                fs::path(a->first).extension() != ".lua")
                return false;
        }
        return true;
    }

    std::string dir_;
    Snapshot last_;
    Clock::time_point nextPoll_{};
    bool onlyScriptsEdited_ = false;
};

// Tells Run what to do next: Interrupted returns at once, SourceChanged asks for a restart, and
// Finished covers the rest, including runs that failed.
enum class RunEnd { Finished, Interrupted, SourceChanged };

// Writes the screen buffer as a PNG file; false (and an error line) when it cannot.
bool WriteSnapshot(const std::string& file, long frame) {
    auto screen = eng::Graphics::Screen();
    // A screen that does not exist yet and an encoder that returns nothing end in the same error
    // below.
    std::vector<std::uint8_t> png = screen ? screen->EncodeToPNG() : std::vector<std::uint8_t>{};
    if (png.empty()) {
        eng::Log::Error("Cannot take the snapshot " + file + ": nothing has been drawn");
        return false;
    }
    std::error_code ec;
    // A bare file name such as shot.png has no parent folder, so there is nothing to create.
    if (fs::path parent = fs::path(file).parent_path(); !parent.empty())
        fs::create_directories(parent, ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffered bytes, so the test below also catches a disk that fills up at
    // the end.
    out.close();
    if (!out) {
        eng::Log::Error("Cannot write the snapshot " + file);
        return false;
    }
    eng::Log::Info("Corvanta: snapshot of frame " + std::to_string(frame) + " written to " + file +
                   " (" + std::to_string(screen->Width()) + "x" + std::to_string(screen->Height()) +
                   ")");
    return true;
}

// Declared ahead for ReloadScripts. The list receives the names of the rewritten bundles and is
// left untouched when packing fails.
bool Repack(const RunOptions& options, std::vector<std::string>* changed = nullptr);

// Takes edited scripts into the running game: repacks them, opens their script bundles again
// and runs the changed files once more. False when the change must restart the game instead.
bool ReloadScripts(const RunOptions& options) {
    std::vector<std::string> changed;
    if (!Repack(options, &changed)) return true;  // reported; the game goes on as it was
    LuaLoader* loader = LuaLoader::Instance();
    if (!loader) return false;
    for (const std::string& bundle : changed) {
        // A starts-with test: a rewritten bundle outside lua/ holds something other than scripts,
        // which a reload in place cannot bring into the running game.
        if (bundle.rfind("lua/", 0) != 0) return false;
        // A copy the game downloaded as an update is read before the shipped one: the edit
        // replaces it too, or the reload would run the downloaded script again.
        const std::string packed = eng::Application::StreamingAssetsPath() + "/" + bundle;
        const std::string persistent = eng::Application::PersistentDataPath();
        for (const std::string& copy :
             {persistent + "/StreamingAssets/" + bundle, persistent + "/ExAssets/" + bundle}) {
            std::error_code ec;
            // Replaces a copy where there is one but does not create any, so a game without
            // downloaded updates goes on reading its shipped bundle.
            if (!fs::is_regular_file(copy, ec)) continue;
            fs::copy_file(packed, copy, fs::copy_options::overwrite_existing, ec);
            if (ec)
                Report(options, eng::LogLevel::Warning,
                       "Corvanta: cannot replace " + copy + " with the edited " + bundle + ": " +
                           ec.message());
        }
        // A bundle the loader has not opened has nothing to reopen. The lookup takes the key,
        // while RemoveBundle and AddBundle take the bundle's path.
        if (!loader->HasBundle(LuaLoader::KeyOf(bundle))) continue;
        loader->RemoveBundle(bundle);
        loader->AddBundle(bundle, false);
    }
    // Runs after the loop, when the changed bundles are open again, so that scripts that require
    // one another see the new files. An error in an edited script is reported and still returns
    // true: the game goes on, and the next edit can put it right.
    try {
        LuaReloadHelper::ReloadLuaFile();
    } catch (const std::exception& e) {
        Report(options, eng::LogLevel::Error,
               std::string("Corvanta: reloading failed: ") + e.what());
    }
    return true;
}

// Picks the first usable place: XDG_DATA_HOME, then HOME, then the temporary folder. A variable
// that is set but empty counts as unset. With just HOME=/home/me, the game "demo" gets
// /home/me/.local/share/corvanta/demo.
std::string DefaultDataFolder(const std::string& game) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/corvanta/" + game;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/corvanta/" + game;
    return (fs::temp_directory_path() / "corvanta" / game).string();
}

// RunOnce calls this before the scene is loaded, so that components find the paths, platform and
// screen size in place when they start. Much of this state belongs to the process and outlives a
// run, so values are also set back where the game gives none.
void ApplySettings(const GameSettings& game, const std::string& dataFolder) {
    eng::Application::SetDataPath(game.folder);
    eng::Application::SetStreamingAssetsPath(game.folder + "/StreamingAssets");
    eng::Application::SetPersistentDataPath(dataFolder);
    eng::Application::SetTemporaryCachePath(dataFolder + "/cache");
    // A platform name that is not recognised does not stop the run; it goes on as Linux with a
    // warning.
    if (auto platform = eng::ParseRuntimePlatform(game.platform)) {
        eng::Application::SetPlatform(*platform);
    } else {
        eng::Log::Warning("Unknown platform \"" + game.platform + "\" in game.json; using Linux");
        eng::Application::SetPlatform(eng::RuntimePlatform::Linux);
    }
    eng::Application::SetLanguage(eng::ParseSystemLanguage(game.language));
    eng::Application::SetDeviceName(game.deviceName);
    eng::Application::SetDeviceModel(game.deviceModel);
    // The fallback depends on the name alone, so the game "demo" is given corvanta-demo in each
    // run and data tied to the device id stays valid.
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
    // IsAndroid depends on the platform set above, so this must come after SetPlatform.
    if (eng::Application::IsAndroid() && game.androidActivity)
        platform::device::AndroidActivity::Install(game.android);
    platform::device::ExpansionFiles::Configure(game.expansion);
    if (game.gameCenter) {
        eng::LocalSocialPlatform::Settings social;
        social.userName = game.gameCenterUserName;
        social.userId = game.gameCenterUserId;
        social.underage = game.gameCenterUnderage;
        social.signInSucceeds = game.gameCenterSignIn;
        eng::Social::SetActive(std::make_shared<eng::LocalSocialPlatform>(social));
    } else {
        // Clears a platform that an earlier run in this process may have set.
        eng::Social::SetActive(nullptr);
    }
    std::string endpoints = game.folder + "/endpoints.json";
    // The file is optional; without it the endpoints stay as they are.
    if (fs::exists(endpoints)) AppConst::LoadEndpoints(endpoints);
}

// The mix goes to the WAV file asked for and, in real time, to the sound device when there is
// one; otherwise nowhere (sources still keep time).
bool ConnectAudio(const RunOptions& options) {
    // The two outputs fail differently: a WAV file that cannot be opened ends the run, because it
    // was asked for, while a machine without a sound device just plays silently.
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
    // With a fixed step, game time does not follow the real clock, so the mix is not sent to the
    // device.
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
    // Set first, so that the early returns below also leave the caller a defined value.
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
    // Made absolute so that the paths built from it do not depend on the working directory.
    dataFolder = fs::absolute(dataFolder).lexically_normal().string();

    std::optional<InputTimeline> timeline;
    if (!options.inputFile.empty()) {
        // Read before the engine exists, so a bad line ends the run before any of the game has
        // started.
        timeline = InputTimeline::Load(options.inputFile, error);
        if (!timeline) {
            std::fprintf(stderr, "corvanta: %s\n", error.c_str());
            return kRunBadInput;
        }
    }

    // Declared before the guard, window and recorder, so it is destroyed after them.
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
    // Empty until a Lua state starts. The wait for the patcher's hand-over is counted from this
    // moment, in game time.
    std::optional<double> luaStartedAt;
    LuaManager::AddStartListener([&](platform::lua::LuaState& state) {
        luaStartedAt = eng::Time::TimeSinceStart();
        // Needed only when edits can be reloaded. A failure here costs the reload, not the run.
        if (watch && options.hotReload) {
            // The baseline of the reload helper: the scripts the game was just packed from.
            LuaReloadHelper::luaPath = (fs::path(options.watchDir) / "lua").string() + "/";
            try {
                LuaReloadHelper::Init();
            } catch (const std::exception& e) {
                eng::Log::Warning(std::string("Corvanta: scripts cannot be reloaded: ") + e.what());
            }
        }
        // Only records the problem: the frame loop tests bootError after each step and ends the
        // run there, outside the listener.
        if (!state.ReadChunk("Update/Patcher.lua"))
            bootError =
                "the game's scripts have no Update/Patcher.lua: add lua/Update/Patcher.lua "
                "defining Main(language), which calls "
                "Corvanta.LuaHelper.GetGameManager():OnResourceInited(), and pack again";
    });
    // Added before the scene is loaded, so the host's line cannot pass unseen.
    auto handOver = std::make_shared<HandOverSink>();
    eng::Log::AddSink(handOver);
    std::unique_ptr<ProbeScript> probe;
    if (!options.execFile.empty()) {
        probe = std::make_unique<ProbeScript>(options.execFile);
        // Registered after the listener above. The raw pointer stays valid because listenerGuard
        // clears the listeners before the probe is destroyed.
        LuaManager::AddStartListener(
            [p = probe.get()](platform::lua::LuaState& state) { p->Start(state); });
    }
    // The listeners refer to local variables of RunOnce but are held by LuaManager, so they must
    // go on each way out, early returns included. The guard has to stay below bootError,
    // luaStartedAt, handOver and probe: locals are destroyed in reverse order, so it clears the
    // listeners while these still exist.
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
    // Checked before the first frame, because without its boot object the host does not start, and
    // a run without a limit would go on stepping with no scripts.
    if (std::string problem = BootObjectProblem(); !problem.empty()) {
        Report(options, eng::LogLevel::Error, game->startScene + ": " + problem);
        return kRunFailed;
    }

    // Pictures: snapshots and the window need the frame's render phase.
    const bool drawing = !options.snapshots.empty() || options.window;
    // The worker count is the number of hardware threads held between 1 and 4: 16 gives 4, and the
    // 0 that hardware_concurrency may return when it does not know gives 1.
    if (drawing) {
        // The picture is the same whatever the worker count; a few workers keep a window live.
        eng::Graphics::SetThreads(
            static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
        engine.SetRenderingEnabled(true);
        engine.Service<eng::RenderSystem>();
    }
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<InputRecorder> recorder;
    if (options.window) {
        window = DesktopWindow::Open("Corvanta: " + game->name, eng::Screen::Width(),
                                     eng::Screen::Height(), error);
        if (!window) {
            Report(options, eng::LogLevel::Error, error);
            return kRunFailed;
        }
        // Recording takes its events from the window's Pump, so the option has no effect in a run
        // without a window.
        if (!options.recordFile.empty()) {
            recorder = InputRecorder::Open(options.recordFile, error);
            if (!recorder) {
                Report(options, eng::LogLevel::Error, error);
                return kRunBadInput;
            }
        }
        eng::Log::Info("Corvanta: window of " + std::to_string(window->Width()) + "x" +
                       std::to_string(window->Height()) + " for a screen of " +
                       std::to_string(eng::Screen::Width()) + "x" +
                       std::to_string(eng::Screen::Height()));
    }
    // A sorted copy lets the loop go through the list once with nextSnapshot. The stable sort
    // keeps the given order for files that share a frame.
    std::vector<std::pair<long, std::string>> snapshots = options.snapshots;
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t nextSnapshot = 0;
    bool snapshotFailed = false;

    // Taken after loading, so the time spent on the scene does not go into the first frame's step.
    auto last = Clock::now();
    // A rate of 50 gives 0.02 s a frame; zero or a negative rate counts as 60.
    const auto frameBudget = std::chrono::duration<double>(
        1.0 / (game->targetFrameRate > 0 ? game->targetFrameRate : 60));
    // Counts completed steps. The limit is tested before the step, so a limit of 3 gives frames 1
    // to 3 and a limit of 0 gives none.
    long frame = 0;
    bool handOverWarned = false;
    for (;;) {
        if (options.frames && frame >= *options.frames) break;
        // The small tolerance absorbs rounding in the summed time. Ten steps of 0.1 can add up to
        // 0.9999999999999999, and a limit of 1 second would then run an eleventh frame.
        if (options.seconds && eng::Time::TimeSinceStart() + 1e-9 >= *options.seconds) break;
        if (engine.QuitRequested() || eng::Application::QuitRequested()) break;
        if (g_interrupted) {
            end = RunEnd::Interrupted;
            engine.Quit();
            break;
        }
        // After a reload the loop starts over, so the limits and quit requests are tested again
        // before the next step. The watch has already moved its baseline, so one edit is not
        // reloaded twice. A change the reload cannot take ends the run, and Run asks for a
        // restart.
        if (watch && watch->Changed()) {
            if (options.hotReload && watch->OnlyScriptsEdited()) {
                eng::Log::Info("Corvanta: scripts below " + watch->Dir() + " changed; reloading");
                if (ReloadScripts(options)) continue;
            }
            end = RunEnd::SourceChanged;
            break;
        }
        // Applied before the step, so events that are due reach the frame about to run. A quit
        // event in the timeline ends the run without another frame.
        if (timeline) {
            timeline->Apply(engine, eng::Time::TimeSinceStart());
            if (engine.QuitRequested()) break;
        }
        if (window && !window->Pump(eng::Time::TimeSinceStart(), recorder.get())) {
            eng::Log::Info("Corvanta: the window was closed");
            engine.Quit();
            break;
        }
        float dt;
        // A fixed step does not wait for the clock: frames run as fast as they can, and each
        // advances the game by the same amount.
        if (options.fixedDt) {
            dt = *options.fixedDt;
        } else {
            // Sleeps off what is left of the frame's budget. At 50 frames a second, 5 ms of work
            // leaves 15 ms of sleep; after 40 ms of work the wake-up time has passed, so there is
            // no sleep and dt is about 0.04.
            std::this_thread::sleep_until(last + frameBudget);
            auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        engine.Step(dt);
        ++frame;
        // Runs after the step and the count, so a snapshot of frame 1 shows the first finished
        // frame. The loop takes several files for one frame. A failed file is remembered, and the
        // run goes on to the others.
        while (nextSnapshot < snapshots.size() && snapshots[nextSnapshot].first <= frame) {
            const std::string& file = snapshots[nextSnapshot++].second;
            if (!WriteSnapshot(file, frame)) snapshotFailed = true;
        }
        if (window) {
            if (auto screen = eng::Graphics::Screen()) window->Present(*screen);
        }
        // Returns directly, past the reports on snapshots and probe below, which would only be
        // consequences of this error.
        if (!bootError.empty()) {
            Report(options, eng::LogLevel::Error, bootError);
            if (!engine.QuitRequested()) engine.Quit();
            return kRunFailed;
        }
        // Warns once and lets the run go on, since a patcher that downloads resources may rightly
        // take longer.
        if (!handOverWarned && luaStartedAt && !handOver->handedOver &&
            eng::Time::TimeSinceStart() - *luaStartedAt >= kPatcherHandOverSeconds) {
            handOverWarned = true;
            eng::Log::Warning("Update/Patcher.lua has not called OnResourceInited after " +
                              std::to_string(static_cast<int>(kPatcherHandOverSeconds)) +
                              " s: the main script starts only once the patcher calls "
                              "Corvanta.LuaHelper.GetGameManager():OnResourceInited()");
        }
        // Tested after the step, so a probe that ended in this frame does not cost another one.
        if (probe && probe->Finished()) break;
    }
    int status = kRunOk;
    // What remains was asked for at frames the run did not reach, such as frame 20 in a run of 10.
    // Each is reported, and the run counts as failed.
    for (std::size_t i = nextSnapshot; i < snapshots.size(); ++i) {
        Report(options, eng::LogLevel::Error,
               "No snapshot " + snapshots[i].second + " at frame " +
                   std::to_string(snapshots[i].first) + ": the run ended after " +
                   std::to_string(frame) + " frames");
        snapshotFailed = true;
    }
    if (snapshotFailed) status = kRunFailed;
    // Judged before the Quit below, because ProbeScript reports a closed state as an error. An
    // interrupted run, or one ended by a source change, says nothing about the probe and is left
    // out. A probe that failed or did not finish replaces the status set for snapshots.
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
bool Repack(const RunOptions& options, std::vector<std::string>* changedBundles) {
    // The packer checks templates against the component types, the host's among them.
    InstallHost();
    // The warnings are passed on to the log as they come. With keepUnchanged, the result names
    // just the bundles that were rewritten, and ReloadScripts decides from that list whether a
    // restart is needed.
    pack::PackOptions o;
    o.sourceDir = options.watchDir;
    o.gameDir = options.gameFolder;
    // The support folder is optional: a path that is not a folder is passed on as empty.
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
    if (changedBundles) *changedBundles = r.changed;
    eng::Log::Info("Corvanta: packed " + options.watchDir +
                   (changed.empty() ? std::string(" (no bundle changed)")
                                    : " (changed bundles: " + changed + ")"));
    return true;
}

}  // namespace

// Does the same as the signal handler. The frame loop sees the flag before its next step, and a
// waiting watcher on its next round.
void RequestStop() {
    g_interrupted = true;
}

std::optional<std::pair<long, std::string>> ParseSnapshot(const std::string& text,
                                                          std::string& error) {
    // Splits at the first colon, so the file name may contain others: 120:out/a.png gives frame
    // 120 and out/a.png.
    const auto colon = text.find(':');
    auto bad = [&](const std::string& why) {
        error = "--snapshot " + text + ": " + why + " (FRAME:FILE.png expected)";
        return std::nullopt;
    };
    if (colon == std::string::npos || colon == 0) return bad("no frame number");
    long frame = 0;
    const std::string number = text.substr(0, colon);
    // Digits only, so signs and spaces are refused as well. At most twelve digits fit a 64-bit
    // long, which keeps stol from throwing.
    if (number.size() > 12 || number.find_first_not_of("0123456789") != std::string::npos)
        return bad("the frame is not a whole number");
    frame = std::stol(number);
    if (frame < 1) return bad("frames count from 1");
    std::string file = text.substr(colon + 1);
    std::string lower = file;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The ending is compared in lower case, so 5:A.PNG is accepted and keeps its spelling. The
    // length test refuses a bare .png with no name before it.
    if (file.size() <= 4 || lower.substr(lower.size() - 4) != ".png")
        return bad("the file must end in .png");
    return std::make_pair(frame, file);
}

int Run(const RunOptions& options) {
    g_interrupted = false;
    eng::Log::SetConsole(!options.quiet);
    // The host starts up once per process (its facade and managers live as long as it does): a
    // second game in the same process runs its scenes but boots no scripts.
    if (AppFacade::Instance().StartedUp())
        Report(options, eng::LogLevel::Warning,
               "Corvanta: the host has already started up in this process; this run's scripts "
               "will not start (run each game in a process of its own)");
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
    // The log outlives this call, so the file sink is taken out on each return; otherwise a later
    // run in this process would go on writing to this run's file.
    struct SinkGuard {
        std::shared_ptr<eng::FileLogSink>& sink;
        ~SinkGuard() {
            if (sink) eng::Log::RemoveSink(sink);
        }
    } sinkGuard{fileSink};
    // The handler just sets the flag, so Ctrl-C lets the loop end in order, with the engine's Quit
    // and the guards' cleanup.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    RunEnd end;
    if (options.watchDir.empty()) return RunOnce(options, nullptr, end);

    // Watching: pack and run; on a change of the source tree the caller starts the process
    // afresh, which packs again and boots a new game (the host's state is per process).
    SourceWatch watch(options.watchDir);
    int status = kRunOk;
    // The watch took its first snapshot before this pack, so an edit saved while packing still
    // shows up as a change. When packing fails, no game is started and the code goes on to wait
    // for an edit.
    if (Repack(options)) {
        status = RunOnce(options, &watch, end);
        // A stop request ends the watching too, instead of falling through to the wait below.
        if (end == RunEnd::Interrupted) return status;
        if (end == RunEnd::SourceChanged) {
            eng::Log::Info("Corvanta: " + watch.Dir() + " changed; restarting the game");
            return kRestart;
        }
    }
    // A bounded run (--frames, --seconds) ends with its game instead of waiting.
    if (options.frames || options.seconds) return status;
    eng::Log::Info("Corvanta: waiting for a change below " + watch.Dir() + " (Ctrl-C to stop)");
    // False means a stop was requested while waiting, and the status of the game that ended is
    // returned.
    if (!watch.WaitForChange()) return status;
    eng::Log::Info("Corvanta: " + watch.Dir() + " changed; restarting the game");
    return kRestart;
}

}  // namespace corvanta::runner
