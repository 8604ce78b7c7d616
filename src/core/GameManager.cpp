/*
 * Boots the host as a chain: the Lua manager's patcher runs first, OnResourceInited then
 * initialises the resource manager, and that manager's callback starts InitializeTask, which
 * starts Lua and raises the static flag `initialize`. Until then Forward drops every focus, pause
 * and quit event. A missing Lua or resource manager ends the chain quietly at that step, with the
 * flag left as it was. The flag, the pool handle and both tables are static, so they are shared by
 * all instances and outlive each one.
 */
#include "core/GameManager.h"

#include <stdexcept>

#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "core/NetworkManager.h"
#include "core/ObjectPoolManager.h"
#include "net/Event.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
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
    if (corvanta::LuaManager* lua = LuaManager()) lua->UnloadAllAssetBundles();
    corvanta::ResourceManager* res = ResManager();
    if (!res) return;
    // The callback may run after this component is gone, so it holds a handle and gives up when
    // that resolves to null.
    eng::Handle<GameManager> self(this);
    res->Initialize(AppConst::AssetDir, [self] {
        GameManager* game = self.Get();
        if (!game) return;
        eng::Log::Info("Initialize OK!!!");
        eng::Engine::Current().StartTask(game->InitializeTask(), game);
    });
}

eng::Task GameManager::InitializeTask() {
    corvanta::LuaManager* lua = LuaManager();
    if (!lua) co_return;
    co_await lua->InitStart();
    // Fired before the flag is raised, so whatever runs inside this call still finds Forward
    // closed.
    FireResourceInitFinish();
    initialize = true;
    objectPoolManager =
        AppFacade::Instance().GetManager<corvanta::ObjectPoolManager>(ManagerName::ObjectPool);
}

void GameManager::FireResourceInitFinish() {
    Event::fireIn(kResourceInitFinish);
    Event::processInEvents();
}

void GameManager::Forward(const char* function, std::optional<int> argument) {
    corvanta::LuaManager* lua = LuaManager();
    if (!lua || !lua->IsOpen() || !initialize) return;
    // Main.lua goes through DoFile on every forwarded event, so its top-level code has to tolerate
    // being run repeatedly.
    lua->DoFile("Main.lua");
    std::vector<platform::lua::LuaValue> args;
    // Focus gained passes the single argument 1, focus lost passes 0, and quit passes an empty
    // list.
    if (argument) args.emplace_back(*argument);
    lua->CallFunction(function, args);
}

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
    // The script side is unloaded first, while the Lua manager has not yet been closed.
    if (NetManager()) Util::CallMethod("Network", "Unload", {});
    if (corvanta::LuaManager* lua = LuaManager()) lua->Close();
    eng::Log::Info("~GameManager was destroyed");
}

void GameManager::AddMask(std::uint16_t id, const std::string& cn_name, const std::string& name,
                          const std::string& path) {
    // emplace leaves an existing entry untouched and reports false, so a duplicate id throws
    // without changing the table.
    if (!MaskConfigs.emplace(id, MaskInfo(cn_name, name, path)).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    std::to_string(id));
}

void GameManager::AddRes(std::int32_t id, const std::string& name, const std::string& path) {
    if (!resDic.emplace(id, ObjRes{name, path}).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    std::to_string(id));
}

void GameManager::CaptureScreen() {
    eng::Log::Info("截屏");
}

}  // namespace corvanta
