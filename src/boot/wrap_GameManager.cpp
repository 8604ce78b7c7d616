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
                   // The task belongs to the game manager, which is passed as its owner. The
                   // strings here are references that may end with the script's call, but
                   // CreateObjPool takes them by value, so the task has its own copies. The script
                   // gets no result back.
                   eng::Engine::Current().StartTask(
                       g.CreateObjPool(poolName, resPath, initSize, maxSize), &g);
               })
        .Method("CreateObjPool",
                [](GameManager& g, const std::string& poolName, const std::string& resPath,
                   int initSize, int maxSize, std::optional<LuaFunction> func) {
                    // The fifth argument selects the form without a task. A nil becomes an empty
                    // LuaFunction, which counts as not given, and the empty braces do the same for
                    // the active callback.
                    g.CreateObjPool(poolName, resPath, initSize, maxSize,
                                    func.value_or(LuaFunction()), {});
                })
        .Method("CreateObjPool",
                [](GameManager& g, const std::string& poolName, const std::string& resPath,
                   int initSize, int maxSize, std::optional<LuaFunction> func,
                   std::optional<PoolActive> active) {
                    // Either callback may be nil on its own: with a nil func and a given active,
                    // only active is called once the load has completed.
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

// Publishes the two record types, then GameManager itself, and last the pool operations. The last
// step depends on the one before it, because it looks the class up in the runtime. The getters for
// the two tables return by value, so a script that edits the result changes its own copy and
// leaves the host's map as it was.
void RegisterLua_GameManager(platform::lua::LuaState& state) {
    auto corvanta = state.Module("Corvanta");
    // MaskInfo has no default constructor, so a script has to supply all three strings, in the
    // order cn_name, name, path.
    corvanta.Class<MaskInfo>("MaskInfo")
        .Constructor<std::string, std::string, std::string>()
        .Field("cn_name", &MaskInfo::cn_name)
        .Field("name", &MaskInfo::name)
        .Field("path", &MaskInfo::path);
    // Unlike MaskInfo, a record can also be made empty and filled through its fields afterwards.
    corvanta.Class<ObjRes>("ObjRes")
        .Constructor<>()
        .Constructor<std::string, std::string>()
        .Field("Name", &ObjRes::Name)
        .Field("Path", &ObjRes::Path);
    // The two tables reach the scripts as Lua tables (id -> record, copies of the records); a
    // script changes them by assigning a whole table, whose ids are checked like AddMask's and
    // AddRes's.
    corvanta.Class<GameManager, Manager>("GameManager")
        .Method("CheckExtractResource", [](GameManager& g) { g.CheckExtractResource(); })
        .Method("OnResourceInited", [](GameManager& g) { g.OnResourceInited(); })
        .Method("AddMask",
                [](GameManager& g, std::uint16_t id, const std::string& cn, const std::string& name,
                   const std::string& path) { g.AddMask(id, cn, name, path); })
        .Method("AddRes", [](GameManager& g, std::int32_t id, const std::string& name,
                             const std::string& path) { g.AddRes(id, name, path); })
        .Method("GetResDic", [](GameManager& g) { return g.GetResDic(); })
        .Method("CaptureScreen", [](GameManager& g) { g.CaptureScreen(); })
        .StaticProperty("initialize", [] { return GameManager::initialize; })
        .StaticProperty(
            "MaskConfigs", [] { return GameManager::MaskConfigs; },
            [](std::map<std::uint16_t, MaskInfo> masks) {
                // Replaces the whole map without merging: after assigning a table with the ids 3
                // and 5, exactly those two entries remain, whatever AddMask had added before. To
                // add one entry and keep the rest, a script calls AddMask.
                GameManager::MaskConfigs = std::move(masks);
            })
        .StaticProperty(
            "resDic", [] { return GameManager::resDic; },
            [](std::map<std::int32_t, ObjRes> res) { GameManager::resDic = std::move(res); });
    // Opens a second builder on the class published just above, so that the pool methods join the
    // same GameManager. The result of Find is dereferenced directly, so this call must stay after
    // the class registration.
    RegisterLua_Pools(
        platform::lua::ClassBuilder<GameManager>(state.L(), *state.Runtime().Find<GameManager>()));
}

}  // namespace corvanta
