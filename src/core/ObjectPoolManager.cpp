/*
 * Looks pools up by name and passes the work to the GameObjectPool found there. All pools share
 * one root object, which PoolRoot creates on demand. An unknown name is logged by Get and Release,
 * while GetPool just returns null.
 */
#include "core/ObjectPoolManager.h"

#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta {
namespace eng = platform::engine;

eng::Transform* ObjectPoolManager::PoolRoot() {
    // The handle goes null if the root is destroyed, and the next call then builds a new one.
    if (eng::Transform* root = m_PoolRootObject.Get()) return root;
    eng::SceneObject* object = eng::SceneObject::Create("ObjectPool");
    eng::Transform* root = object->GetTransform();
    root->SetParent(GetTransform(), false);
    root->SetLocalScale(eng::Vector3(1, 1, 1));
    root->SetLocalPosition(eng::Vector3(0, 0, 0));
    m_PoolRootObject = root;
    return root;
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::CreatePool(const std::string& poolName,
                                                              int initSize, int maxSize,
                                                              PoolPrefab prefab) {
    auto pool = std::make_shared<GameObjectPool>(poolName, std::move(prefab), initSize, maxSize,
                                                 PoolRoot());
    // Replacing an entry drops only the map's share; an older pool lives on while a caller still
    // holds it.
    m_GameObjectPools[poolName] = pool;
    return pool;
}

std::shared_ptr<GameObjectPool> ObjectPoolManager::GetPool(const std::string& poolName) const {
    auto it = m_GameObjectPools.find(poolName);
    return it == m_GameObjectPools.end() ? nullptr : it->second;
}

eng::SceneObject* ObjectPoolManager::Get(const std::string& poolName) {
    auto it = m_GameObjectPools.find(poolName);
    if (it == m_GameObjectPools.end()) {
        eng::Log::Error("Invalid pool name specified: " + poolName);
        return nullptr;
    }
    // Passing false rules out growth: with initSize 2 and maxSize 5, a third Get with nothing
    // returned yields null. The pool has then logged its own warning before the one below.
    eng::SceneObject* go = it->second->NextAvailableObject(false);
    if (!go)
        eng::Log::Warning("No object available in pool. Consider setting fixedSize to false.: " +
                          poolName);
    return go;
}

void ObjectPoolManager::Release(const std::string& poolName, eng::SceneObject* go) {
    auto it = m_GameObjectPools.find(poolName);
    if (it == m_GameObjectPools.end()) {
        eng::Log::Warning("No pool available with name: " + poolName);
        return;
    }
    it->second->ReturnObjectToPool(poolName, go);
}

}  // namespace corvanta
