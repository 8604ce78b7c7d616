/*
 * Takes the game from start-up to a running main script, then relays application events to that
 * script and gives access to object pools. The boot has two stages: OnCreate starts the patcher,
 * and OnResourceInited loads the bundle manifest and, if that worked, starts InitializeTask. That
 * task runs the scripts, announces the end of the boot, and only then sets the initialize flag and
 * the pool manager handle. Until it gets there, application events are dropped and pool calls log
 * an error and give nothing.
 */
#include "boot/GameManager.h"

#include <stdexcept>

#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "core/ObjectPoolManager.h"
#include "net/Event.h"
#include "net/NetworkManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Screen.h"
#include "platform/lua/Lua.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"
#include "scripting/Util.h"

namespace corvanta {
namespace eng = platform::engine;

void GameManager::OnCreate() {
    eng::Engine::Current().KeepAcrossLoads(Owner());
    eng::Engine::Current().StartTask(ResourceTask(), this);
    eng::Screen::SetSleepTimeout(eng::Screen::NeverSleep);
    eng::Application::SetTargetFrameRate(AppConst::GameFrameRate);
}

eng::Task GameManager::ResourceTask() {
    corvanta::LuaManager* lua = LuaManager();
    if (!lua) co_return;
    co_await lua->InitPatcher();
}

void GameManager::CheckExtractResource() {
    eng::Engine::Current().StartTask(ResourceTask(), this);
}

void GameManager::OnResourceInited() {
    // Bundles held by the script side are let go before the resource manager is initialized again.
    if (corvanta::LuaManager* lua = LuaManager()) lua->UnloadAllAssetBundles();
    corvanta::ResourceManager* res = ResManager();
    if (!res) return;
    // The callback may come after either component is gone, so it holds handles and asks them
    // again instead of keeping raw pointers.
    eng::Handle<GameManager> self(this);
    eng::Handle<corvanta::ResourceManager> resources(res);
    res->Initialize(AppConst::AssetDir, [self, resources] {
        GameManager* game = self.Get();
        if (!game) return;
        // Without the manifest no script bundle can be added and the main script cannot run:
        // the boot stops here rather than reporting success.
        corvanta::ResourceManager* r = resources.Get();
        if (!r || !r->assetBundleManifest()) {
            eng::Log::Error(std::string("Initialize failed: the bundle manifest ") +
                            AppConst::AssetDir + " could not be loaded");
            return;
        }
        eng::Log::Info("Initialize OK!!!");
        eng::Engine::Current().StartTask(game->InitializeTask(), game);
    });
}

// The order matters: the finish event goes out after the scripts have started but before the flag
// and the pools are set. On a first boot, a handler run by that event therefore cannot use pools
// yet, and events forwarded from it are dropped.
eng::Task GameManager::InitializeTask() {
    corvanta::LuaManager* lua = LuaManager();
    if (!lua) co_return;
    co_await lua->InitStart();
    FireResourceInitFinish();
    initialize = true;
    objectPoolManager =
        AppFacade::Instance().GetManager<corvanta::ObjectPoolManager>(ManagerName::ObjectPool);
}

void GameManager::FireResourceInitFinish() {
    Event::fireIn(kResourceInitFinish);
    Event::processInEvents();
}

// Main.lua is run again on every forwarded event, ahead of the call, so its top-level code has to
// bear repetition. Without an argument the script function is called with none.
void GameManager::Forward(const char* function, std::optional<int> argument) {
    corvanta::LuaManager* lua = LuaManager();
    if (!lua || !lua->IsOpen() || !initialize) return;
    lua->DoFile("Main.lua");
    std::vector<platform::lua::LuaValue> args;
    if (argument) args.emplace_back(*argument);
    lua->CallFunction(function, args);
}

// The script receives the number 1 or 0, not a boolean. Since 0 counts as true in Lua, it has to
// compare the value.
void GameManager::OnApplicationFocus(bool focused) {
    Forward("OnApplicationFocus", focused ? 1 : 0);
}

void GameManager::OnApplicationPause(bool paused) {
    Forward("OnApplicationPause", paused ? 1 : 0);
}

void GameManager::OnApplicationQuit() {
    Forward("OnApplicationQuit", std::nullopt);
}

void GameManager::OnDestroy() {
    // The script's network unload has to come before Close, while there is still a Lua state to
    // run it.
    if (NetManager()) Util::CallMethod("Network", "Unload", {});
    if (corvanta::LuaManager* lua = LuaManager()) lua->Close();
    eng::Log::Info("~GameManager was destroyed");
}

void GameManager::AddMask(std::uint16_t id, const std::string& cn_name, const std::string& name,
                          const std::string& path) {
    // emplace leaves an existing entry as it was, so a second call with id 7 throws and the first
    // mask stays.
    if (!MaskConfigs.emplace(id, MaskInfo(cn_name, name, path)).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    std::to_string(id));
}

// Same rule as AddMask, but in a map of its own: an id may be used once in each.
void GameManager::AddRes(std::int32_t id, const std::string& name, const std::string& path) {
    if (!resDic.emplace(id, ObjRes{name, path}).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    std::to_string(id));
}

void GameManager::CaptureScreen() {
    eng::Log::Info("截屏");
}

// ---------------------------------------------------------------------------------------------
// Object pools

corvanta::ObjectPoolManager* GameManager::Pools(const char* operation) const {
    // The handle is empty before InitializeTask has filled it, so callers must expect null. The
    // operation name only serves the log line.
    corvanta::ObjectPoolManager* pools = objectPoolManager.Get();
    if (!pools)
        eng::Log::Error(std::string("GameManager.") + operation +
                        ": the object pools are not ready until the main script has run");
    return pools;
}

// The strings are taken by value because the coroutine can outlive the caller's arguments. It
// finishes one frame after the request, whether or not the load has: waiting for it does not prove
// that the pool exists.
eng::Task GameManager::CreateObjPool(std::string poolName, std::string resPath, int initSize,
                                     int maxSize) {
    LoadPoolTemplate(poolName, resPath, initSize, maxSize, {}, {});
    co_await eng::NextFrame{};
}

void GameManager::CreateObjPool(const std::string& poolName, const std::string& resPath,
                                int initSize, int maxSize, platform::lua::LuaFunction func,
                                std::function<void(const std::string&)> active) {
    LoadPoolTemplate(poolName, resPath, initSize, maxSize, std::move(func), std::move(active));
}

// Both callbacks get the pool name on failure too, func before active. They report that the
// attempt is over, so a caller who needs the pool checks HasPool.
void GameManager::LoadPoolTemplate(const std::string& poolName, const std::string& resPath,
                                   int initSize, int maxSize, platform::lua::LuaFunction func,
                                   std::function<void(const std::string&)> active) {
    // The one ending for every outcome. A null or empty list, or a first asset that is no
    // template, counts as not found; further assets are ignored.
    auto finish = [poolName, resPath, initSize, maxSize, func = std::move(func),
                   active = std::move(active)](const AssetList* objects) {
        std::shared_ptr<eng::ObjectTemplate> prefab;
        if (objects && !objects->empty())
            prefab = std::dynamic_pointer_cast<eng::ObjectTemplate>(objects->front());
        if (!prefab) {
            eng::Log::Warning(resPath + " is not found.");
        } else if (corvanta::ObjectPoolManager* pools = objectPoolManager.Get()) {
            // The pool manager is looked up when the load ends, not when it was requested, so a
            // request made early in the boot can still succeed.
            pools->CreatePool(poolName, initSize, maxSize, PoolPrefab(prefab));
        } else {
            eng::Log::Error(
                "GameManager.CreateObjPool: the object pools are not ready until the "
                "main script has run");
        }
        if (func) func.Call(poolName);
        if (active) active(poolName);
    };
    std::string bundleName, assetName;
    Util::ParseBundleAssetURI(resPath, bundleName, assetName, '@');
    corvanta::ResourceManager* res = ResManager();
    // A missing resource manager counts as not queued, just like a refused load. The callback
    // holds a copy of finish, which leaves the original usable for the fallback below.
    const bool queued =
        res && res->LoadAsset(
                   eng::ObjectTemplate::kTypeName, bundleName, {assetName}, "",
                   [finish](const std::shared_ptr<eng::AssetBundle>&, const AssetList* objects,
                            const std::string&) { finish(objects); },
                   {}, false);
    // A load that could not even be queued still answers, and like any load on a later frame.
    if (!queued) eng::Engine::Current().Invoke([finish] { finish(nullptr); }, 0.0f, 0.0f, this);
}

// Null can mean that the pools are not ready, that no pool has this name, or that the pool gave no
// object. Only the first is logged here.
eng::SceneObject* GameManager::GetPoolObject(const std::string& poolName) {
    corvanta::ObjectPoolManager* pools = Pools("GetPoolObject");
    if (!pools) return nullptr;
    std::shared_ptr<GameObjectPool> pool = pools->GetPool(poolName);
    return pool ? pool->GetNextAvailableObject() : nullptr;
}

// False also covers the time before the pools are ready, and asking then logs an error.
bool GameManager::HasPool(const std::string& poolName) {
    corvanta::ObjectPoolManager* pools = Pools("HasPool");
    return pools && pools->GetPool(poolName) != nullptr;
}

void GameManager::ReturnObjectToPool(const std::string& poolName, eng::SceneObject* obj) {
    corvanta::ObjectPoolManager* pools = Pools("ReturnObjectToPool");
    if (!pools) return;
    // With an unknown pool name nothing happens to the object and nothing is logged: it stays with
    // the caller.
    if (std::shared_ptr<GameObjectPool> pool = pools->GetPool(poolName))
        pool->ReturnObjectToPool(poolName, obj);
}

}  // namespace corvanta
