// Corvanta.ObjectPoolManager and the pools it hands out (Corvanta.GameObjectPool).
#include "core/CoreLua.h"
#include "core/ObjectPoolManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

namespace eng = platform::engine;

void RegisterLua_ObjectPoolManager(platform::lua::LuaState& state) {
    auto corvanta = state.Module("Corvanta");
    // This binding gives scripts no constructor for a pool: they get one from the manager's
    // CreatePool or GetPool. The fields are read through getters, and maxSize alone also has a
    // setter, so a script can change the limit of an existing pool but not its name, root or
    // prefab.
    corvanta.Class<GameObjectPool>("GameObjectPool")
        .Property("poolName", [](const GameObjectPool& p) { return p.poolName; })
        .Property("poolSize", [](const GameObjectPool& p) { return p.poolSize; })
        .Property(
            "maxSize", [](const GameObjectPool& p) { return p.maxSize; },
            [](GameObjectPool& p, int v) { p.maxSize = v; })
        .Property("poolRoot", [](const GameObjectPool& p) { return p.poolRoot; })
        .Property("poolObjectPrefab",
                  [](const GameObjectPool& p) { return p.poolObjectPrefab.object; })
        .Property("idleCount", &GameObjectPool::IdleCount)
        .Method("GetNextAvailableObject",
                [](GameObjectPool& p) { return p.GetNextAvailableObject(); })
        .Method("ReturnObjectToPool", [](GameObjectPool& p, const std::string& name,
                                         eng::SceneObject* go) { p.ReturnObjectToPool(name, go); });

    // Manager, named here as the base, is the type RegisterLua_Managers publishes as a global.
    corvanta.Class<ObjectPoolManager, Manager>("ObjectPoolManager")
        .Method("CreatePool",
                [](ObjectPoolManager& m, const std::string& name, int initSize, int maxSize,
                   eng::SceneObject* prefab) {
                    // Scripts deal in plain scene objects while CreatePool takes a PoolPrefab, so
                    // the object is wrapped here; the poolObjectPrefab getter above undoes this by
                    // returning the inner object.
                    return m.CreatePool(name, initSize, maxSize, PoolPrefab(prefab));
                })
        .Method("GetPool",
                [](const ObjectPoolManager& m, const std::string& name) { return m.GetPool(name); })
        .Method("Get", [](ObjectPoolManager& m, const std::string& name) { return m.Get(name); })
        .Method("Release", [](ObjectPoolManager& m, const std::string& name, eng::SceneObject* go) {
            // Name and object go through unchanged, so an unknown name or a null object is left
            // for the manager to deal with.
            m.Release(name, go);
        });
}

}  // namespace corvanta
