#include "scripting/LuaManager.h"

#include <chrono>

#include "core/AppConst.h"
#include "platform/engine/Engine.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaCall.h"
#include "platform/lua/LuaFramePump.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaLoader.h"
#include "scripting/LuaLog.h"
#include "scripting/ScriptValues.h"

namespace corvanta {
namespace eng = platform::engine;
namespace lua = platform::lua;

namespace {
std::vector<std::function<void(lua::LuaState&)>>& StartListeners() {
    static std::vector<std::function<void(lua::LuaState&)>> listeners;
    return listeners;
}
}  // namespace

void LuaManager::AddStartListener(std::function<void(lua::LuaState&)> listener) {
    StartListeners().push_back(std::move(listener));
}

void LuaManager::ClearStartListeners() {
    StartListeners().clear();
}

LuaManager::LuaManager() = default;

LuaManager::~LuaManager() = default;

const std::vector<std::string>& LuaManager::PatcherBundles() {
    static const std::vector<std::string> bundles = {
        "lua/lua_update",
        "lua/lua_info",
        "lua/lua_corvanta_core",
        "lua/lua_corvanta_jit",
        "lua/lua_corvanta_cjson",
        "lua/lua_corvanta_misc",
        "lua/lua_corvanta_engine",
        "lua/lua_corvanta_system",
        "lua/lua_corvanta_reflection",
    };
    return bundles;
}

void LuaManager::OnCreate() {
    splash = eng::SceneObject::FindWithTag("Splash");
}

lua::LuaState& LuaManager::Need() const {
    if (!lua) throw lua::LuaException("the Lua state is closed");
    return *lua;
}

bool LuaManager::IsOpen() const {
    return lua && lua->IsOpen();
}

lua::LuaFramePump* LuaManager::Looper() const {
    return loop.Get();
}

eng::Task LuaManager::Init() {
    if (lua) {
        // A second boot: the old state, its loader, its frame pump and its coroutines stay as
        // they are; the manager's own calls go to the new state from now on.
        retiredStates_.push_back(std::move(lua));
        retiredLoaders_.push_back(std::move(loader));
        if (taskBridge) retiredBridges_.push_back(std::move(taskBridge));
        if (loop) retiredPumps_.push_back(loop);
        loop.Reset();
    }
    loader = std::make_unique<LuaLoader>();
    lua = std::make_unique<lua::LuaState>();
    loader->Attach(*lua);
    co_await eng::NextFrame{};
    OpenLibs();
    co_await RegisterClasses();
    LuaLog::OpenLibs(lua->L());
}

void LuaManager::OpenLibs() {
    // The state opens its native modules when it is made, in their fixed order (protocol
    // modules, LPeg, bit, the socket preloads, cjson and cjson.safe); what is left is the stack.
    lua_settop(Need().L(), 0);
}

eng::Task LuaManager::RegisterClasses() {
    auto start = std::chrono::steady_clock::now();
    if (classRegistration_) classRegistration_(Need());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    eng::Log::Info("Register lua type cost time: " + std::to_string(seconds));
    co_return;
}

void LuaManager::InitLuaPath() {
    loader->AddSearchPath(eng::Application::PersistentDataPath() + "/lua");
}

eng::Task LuaManager::InitPatcher() {
    co_await Init();
    InitLuaPath();
    if (loader->BundleMode()) {
        for (const std::string& bundle : PatcherBundles()) loader->AddBundle(bundle, false);
    }
    lua->Start();
    // The task bridge stands on the support scripts, so it is registered once their bundles are
    // open.
    taskBridge = std::make_unique<lua::LuaTaskBridge>();
    taskBridge->Register(*lua, this);
    for (const auto& listener : std::vector(StartListeners())) listener(*lua);
    StartPatcher();
    if (eng::SceneObject* s = splash.Get()) {
        s->SetActive(false);
        eng::Object::Destroy(s);
        co_await eng::NextFrame{};
    }
    StartLooper();
}

void LuaManager::StartPatcher() {
    DoFile("Update/Patcher.lua");
    lua::LuaFunction main = lua->GetFunction("Main");
    if (main.IsValid()) main.Call(AppConst::GetDefaultLanguage());
}

void LuaManager::StartLooper() {
    eng::SceneObject* owner = Owner();
    if (!eng::IsAlive(owner)) return;
    auto* pump = owner->AddComponent<lua::LuaFramePump>();
    pump->SetLuaState(*lua);
    loop = pump;
}

eng::Task LuaManager::InitStart() {
    InitLuaBundle();
    StartMain();
    co_return;
}

void LuaManager::InitLuaBundle() {
    if (loader && loader->BundleMode()) loader->AddBundle();
}

void LuaManager::StartMain() {
    DoFile("Main.lua");
    lua::LuaFunction main = lua->GetFunction("Main");
    if (main.IsValid()) main.Call();
}

std::vector<lua::LuaValue> LuaManager::DoFile(const std::string& fileName) {
    return Need().DoFile(fileName);
}

std::vector<lua::LuaValue> LuaManager::DoString(const std::string& chunk) {
    return Need().DoString(chunk, kDoStringChunk);
}

bool LuaManager::DoExists(const std::string& fileName) {
    return Need().ReadChunk(fileName).has_value();
}

std::optional<std::vector<lua::LuaValue>> LuaManager::CallFunction(
    const std::string& funcName, const std::vector<lua::LuaValue>& args) {
    if (!lua || !lua->IsOpen()) return std::nullopt;
    lua::LuaFunction f = lua->GetFunction(funcName);
    if (!f.IsValid()) return std::nullopt;
    // One to five arguments are passed; any other count passes none.
    static const std::vector<lua::LuaValue> none;
    return CallWithValues(f, !args.empty() && args.size() <= 5 ? args : none);
}

lua::LuaTable LuaManager::GetLuaTable(const std::string& fullPath) {
    return Need().GetTable(fullPath);
}

void LuaManager::LuaGC() {
    if (lua && lua->IsOpen()) lua->Collect();
}

void LuaManager::ReLoadBundle(const std::string& bundleName, bool fromPkg) {
    if (!loader) return;
    loader->RemoveBundle(bundleName);
    loader->AddBundle(bundleName, fromPkg);
}

void LuaManager::UnloadAllAssetBundles() {
    eng::AssetBundle::UnloadAll(false);
    if (loader) loader->ClearBundles();
}

void LuaManager::Close() {
    // Also called from a script of the state it closes: the state then finishes closing once
    // that call has returned (LuaState::Close), and everything here has already let go of it.
    retiredPumps_.push_back(loop);
    loop.Reset();
    for (auto& pump : retiredPumps_)
        if (eng::Object* p = pump.Get()) eng::Object::Destroy(p);
    retiredPumps_.clear();
    taskBridge.reset();
    retiredBridges_.clear();
    if (lua) lua->Close();
    lua.reset();
    loader.reset();
    for (auto& state : retiredStates_) state->Close();
    retiredStates_.clear();
    retiredLoaders_.clear();
}

}  // namespace corvanta
