// Named pools of reusable scene objects for the scripts, and typed pools of plain objects for
// host code. Idle pooled objects hang under one object "ObjectPool" below the manager's own
// object, so they live as long as the managers. Registered as "ObjectPoolManager".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/GameObjectPool.h"
#include "core/Manager.h"
#include "core/ObjectPool.h"

namespace corvanta {

class ObjectPoolManager : public Manager {
    CORVANTA_COMPONENT(ObjectPoolManager, Manager)
  public:
    // Makes `initSize` copies of `prefab` at once and keeps the pool under `poolName`; an older
    // pool of that name is replaced (its copies stay under the root).
    std::shared_ptr<GameObjectPool> CreatePool(const std::string& poolName, int initSize,
                                               int maxSize, PoolPrefab prefab);
    // Null when there is no such pool.
    std::shared_ptr<GameObjectPool> GetPool(const std::string& poolName) const;
    // An idle object of the pool, activated, or null; never grows the pool.
    platform::engine::SceneObject* Get(const std::string& poolName);
    void Release(const std::string& poolName, platform::engine::SceneObject* go);

    // The transform of "ObjectPool", created on first use.
    platform::engine::Transform* PoolRoot();

    // The plain-object pool of T, created with these callbacks on first use (later callbacks are
    // ignored).
    template <class T>
    ObjectPool<T>& GetObjectPool(typename ObjectPool<T>::Action actionOnGet = {},
                                 typename ObjectPool<T>::Action actionOnRelease = {}) {
        std::shared_ptr<void>& slot = m_ObjectPools[typeid(T).name()];
        if (!slot)
            slot =
                std::make_shared<ObjectPool<T>>(std::move(actionOnGet), std::move(actionOnRelease));
        return *static_cast<ObjectPool<T>*>(slot.get());
    }

  private:
    platform::engine::Handle<platform::engine::Transform> m_PoolRootObject;
    std::map<std::string, std::shared_ptr<GameObjectPool>> m_GameObjectPools;
    // Keyed by type name; each entry is an ObjectPool of that type.
    std::map<std::string, std::shared_ptr<void>> m_ObjectPools;
};

}  // namespace corvanta
