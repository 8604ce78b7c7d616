/*
 * Keeps idle copies as handles in a vector used as a stack. Handing a copy out removes its handle,
 * and the pool holds no record of it until ReturnObjectToPool pushes it back. Handles let the pool
 * notice copies that were destroyed elsewhere while idle.
 */
#include "core/GameObjectPool.h"

#include <algorithm>

#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta {
namespace eng = platform::engine;

bool PoolPrefab::Usable() const {
    return asset != nullptr || object.Alive();
}

eng::SceneObject* PoolPrefab::Instantiate() const {
    // A template takes precedence when both sources are set; the scene object is copied only
    // without one.
    if (asset) return asset->Instantiate();
    if (eng::SceneObject* original = object.Get()) return eng::Instantiate(*original);
    return nullptr;
}

GameObjectPool::GameObjectPool(std::string name, PoolPrefab prefab, int initSize, int max,
                               eng::Transform* root)
    : poolName(std::move(name)),
      poolObjectPrefab(std::move(prefab)),
      poolRoot(root),
      poolSize(initSize),
      maxSize(max) {
    for (int i = 0; i < initSize; ++i) {
        if (eng::SceneObject* go = NewObjectInstance()) AddObjectToPool(go);
    }
}

eng::SceneObject* GameObjectPool::NewObjectInstance() {
    eng::SceneObject* go = poolObjectPrefab.Instantiate();
    if (!go) eng::Log::Warning("The template of pool " + poolName + " is gone; no copy made");
    return go;
}

void GameObjectPool::AddObjectToPool(eng::SceneObject* go) {
    go->SetActive(false);
    availableObjStack.emplace_back(go);
    go->GetTransform()->SetParent(poolRoot.Get(), false);
}

eng::SceneObject* GameObjectPool::NextAvailableObject(bool autoGrow) {
    eng::SceneObject* go = nullptr;
    // Idle copies that someone destroyed are dropped on the way.
    while (!go && !availableObjStack.empty()) {
        go = availableObjStack.back().Get();
        availableObjStack.pop_back();
        // An object whose destruction is already requested can still resolve through its handle,
        // so it needs this separate check.
        if (go && go->IsDestroyRequested()) go = nullptr;
    }
    // With initSize 2 and maxSize 3, a third request while both copies are out makes one more and
    // lifts poolSize to 3; a fourth gets null. Idle copies found destroyed are not subtracted, so
    // they still count towards the maximum.
    if (!go && autoGrow && poolSize < maxSize) {
        go = NewObjectInstance();
        // Counted only on success, so a failed copy uses up no room.
        if (go) ++poolSize;
    }
    if (!go) {
        eng::Log::Warning("No object available & cannot grow pool: " + poolName);
        return nullptr;
    }
    go->SetActive(true);
    return go;
}

void GameObjectPool::ReturnObjectToPool(const std::string& name, eng::SceneObject* go) {
    if (name != poolName) {
        eng::Log::Error("Trying to add object to incorrect pool " + poolName + " ");
        return;
    }
    // An object that is no longer alive is ignored without a log entry.
    if (!eng::IsAlive(go)) return;
    // A second return of an idle object would later hand the same object out twice.
    const bool idle = std::any_of(availableObjStack.begin(), availableObjStack.end(),
                                  [go](const auto& h) { return h.Get() == go; });
    if (idle) {
        eng::Log::Warning("Object " + go->Name() + " is already idle in pool " + poolName);
        return;
    }
    AddObjectToPool(go);
}

}  // namespace corvanta
