// The manager that owns the Lua state, its script loader and the frame pump that forwards
// frame updates into the scripts. Registered as "LuaManager".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Manager.h"
#include "platform/engine/Task.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/LuaTable.h"
#include "platform/lua/LuaTaskBridge.h"
#include "platform/lua/LuaValue.h"

namespace corvanta::platform::lua {
class LuaState;
class LuaFramePump;
}  // namespace corvanta::platform::lua

namespace corvanta {

class LuaLoader;

class LuaManager : public Manager {
    CORVANTA_COMPONENT(LuaManager, Manager)
  public:
    // What publishes the classes to a new state; the host's composition installs its list of
    // every published class before the first manager starts.
    using ClassRegistration = void (*)(platform::lua::LuaState&);
    static void SetClassRegistration(ClassRegistration registration) {
        classRegistration_ = registration;
    }

    LuaManager();
    ~LuaManager() override;

    void OnCreate() override;

    // Creates the state, runs the patcher's "Main" with the starting language and starts the
    // frame pump (waits a frame on the way, two when there is a splash object).
    platform::engine::Task InitPatcher();
    // Adds every script bundle of the manifest and runs "Main.lua"'s "Main".
    platform::engine::Task InitStart();

    std::vector<platform::lua::LuaValue> DoFile(const std::string& fileName);
    std::vector<platform::lua::LuaValue> DoString(const std::string& chunk);
    bool DoExists(const std::string& fileName);
    // Calls the global function `funcName` (a dotted path is followed through tables) with the
    // arguments when there are 1 to 5 of them, none otherwise. Nothing when it does not exist.
    std::optional<std::vector<platform::lua::LuaValue>> CallFunction(
        const std::string& funcName, const std::vector<platform::lua::LuaValue>& args);
    platform::lua::LuaTable GetLuaTable(const std::string& fullPath);
    void LuaGC();
    void ReLoadBundle(const std::string& bundleName, bool fromPkg);
    void UnloadAllAssetBundles();
    void Close();

    platform::lua::LuaState* State() const { return lua.get(); }
    LuaLoader* Loader() const { return loader.get(); }
    platform::lua::LuaFramePump* Looper() const;
    bool IsOpen() const;

    // Called with the state each time a state has started, before the patcher runs (the runner
    // uses it to run its probe scripts in the game's own state).
    static void AddStartListener(std::function<void(platform::lua::LuaState&)> listener);
    static void ClearStartListeners();

    // The script bundles opened before the patcher runs, in order.
    static const std::vector<std::string>& PatcherBundles();
    static constexpr const char* kDoStringChunk = "LuaManager.DoString";

  private:
    platform::engine::Task Init();
    platform::engine::Task RegisterClasses();
    void OpenLibs();
    void InitLuaPath();
    void InitLuaBundle();
    void StartPatcher();
    void StartMain();
    void StartLooper();
    platform::lua::LuaState& Need() const;

    std::unique_ptr<platform::lua::LuaState> lua;
    std::unique_ptr<LuaLoader> loader;
    platform::engine::Handle<platform::lua::LuaFramePump> loop;
    platform::engine::Handle<platform::engine::SceneObject> splash;
    std::unique_ptr<platform::lua::LuaTaskBridge> taskBridge;
    // What a second boot replaced: kept open and running (the old state's scripts, frame events
    // and coroutines go on) until Close.
    std::vector<std::unique_ptr<platform::lua::LuaState>> retiredStates_;
    std::vector<std::unique_ptr<LuaLoader>> retiredLoaders_;
    static inline ClassRegistration classRegistration_ = nullptr;
    std::vector<std::unique_ptr<platform::lua::LuaTaskBridge>> retiredBridges_;
    std::vector<platform::engine::Handle<platform::lua::LuaFramePump>> retiredPumps_;
};

}  // namespace corvanta
