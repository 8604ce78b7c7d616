// Corvanta.GameManager for the scripts.
#include <optional>

#include "boot/GameManager.h"
#include "boot/HostLuaClasses.h"
#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace {

using PoolActive = std::function<void(const std::string&)>;

// The object pool operations.
void RegisterLua_Pools(platform::lua::ClassBuilder<GameManager> cls) {
    namespace eng = platform::engine;
    using platform::lua::LuaFunction;
    // The task form starts its task on the game manager at once.
    cls.Method("CreateObjPool",
               [](GameManager& g, const std::string& poolName, const std::string& resPath,
                  int initSize, int maxSize) {
                   eng::Engine::Current().StartTask(
                       g.CreateObjPool(poolName, resPath, initSize, maxSize), &g);
               })
        .Method("CreateObjPool",
                [](GameManager& g, const std::string& poolName, const std::string& resPath,
                   int initSize, int maxSize, std::optional<LuaFunction> func) {
                    g.CreateObjPool(poolName, resPath, initSize, maxSize,
                                    func.value_or(LuaFunction()), {});
                })
        .Method("CreateObjPool",
                [](GameManager& g, const std::string& poolName, const std::string& resPath,
                   int initSize, int maxSize, std::optional<LuaFunction> func,
                   std::optional<PoolActive> active) {
                    g.CreateObjPool(poolName, resPath, initSize, maxSize,
                                    func.value_or(LuaFunction()), active.value_or(PoolActive()));
                })
        .Method("GetPoolObject",
                [](GameManager& g, const std::string& name) { return g.GetPoolObject(name); })
        .Method("HasPool", [](GameManager& g, const std::string& name) { return g.HasPool(name); })
        .Method("ReturnObjectToPool",
                [](GameManager& g, const std::string& name, eng::SceneObject* obj) {
                    g.ReturnObjectToPool(name, obj);
                });
}

}  // namespace

void RegisterLua_GameManager(platform::lua::LuaState& state) {
    state.Module("Corvanta")
        .Class<GameManager, Manager>("GameManager")
        .Method("CheckExtractResource", [](GameManager& g) { g.CheckExtractResource(); })
        .Method("OnResourceInited", [](GameManager& g) { g.OnResourceInited(); })
        .Method("AddMask",
                [](GameManager& g, int id, const std::string& cn, const std::string& name,
                   const std::string& path) {
                    g.AddMask(static_cast<std::uint16_t>(id), cn, name, path);
                })
        .Method("AddRes", [](GameManager& g, int id, const std::string& name,
                             const std::string& path) { g.AddRes(id, name, path); })
        .Method("CaptureScreen", [](GameManager& g) { g.CaptureScreen(); })
        .StaticProperty("initialize", [] { return GameManager::initialize; });
    RegisterLua_Pools(
        platform::lua::ClassBuilder<GameManager>(state.L(), *state.Runtime().Find<GameManager>()));
}

}  // namespace corvanta
