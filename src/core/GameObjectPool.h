// A pool of deactivated copies of one template object. Idle copies hang under the pool's root;
// handing one out activates it, returning it deactivates it and hangs it back. The pool grows
// one copy at a time up to its maximum when asked to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {
class ObjectTemplate;
class SceneObject;
class Transform;
}  // namespace corvanta::platform::engine

namespace corvanta {

// What a pool copies: a scene object, or an object template loaded from a bundle.
struct PoolPrefab {
    PoolPrefab() = default;
    PoolPrefab(platform::engine::SceneObject* sceneObject) : object(sceneObject) {}
    PoolPrefab(std::shared_ptr<platform::engine::ObjectTemplate> objectTemplate)
        : asset(std::move(objectTemplate)) {}

    platform::engine::Handle<platform::engine::SceneObject> object;
    std::shared_ptr<platform::engine::ObjectTemplate> asset;

    // A scene object that is still alive, or a template.
    bool Usable() const;
    // A new root object of the active scene; null when there is nothing to copy.
    platform::engine::SceneObject* Instantiate() const;
};

class GameObjectPool {
  public:
    // Creates `initSize` copies at once (none when initSize <= 0).
    GameObjectPool(std::string poolName, PoolPrefab poolObjectPrefab, int initSize, int maxSize,
                   platform::engine::Transform* poolRoot);
    GameObjectPool(const GameObjectPool&) = delete;
    GameObjectPool& operator=(const GameObjectPool&) = delete;

    std::string poolName;
    PoolPrefab poolObjectPrefab;
    platform::engine::Handle<platform::engine::Transform> poolRoot;
    // Copies this pool has made; it only grows.
    int poolSize = 0;
    // The most copies the pool may make when it grows.
    int maxSize = 0;

    // The idle object returned last, activated; when none is idle and poolSize < maxSize, a
    // new copy. Null (with a warning) when the pool is exhausted.
    platform::engine::SceneObject* GetNextAvailableObject() { return NextAvailableObject(true); }
    // The same without growing: null as soon as no object is idle.
    platform::engine::SceneObject* NextAvailableObject(bool autoGrow);

    // Takes `go` back when `name` is this pool's name; otherwise logs an error and leaves the
    // object as it is.
    void ReturnObjectToPool(const std::string& name, platform::engine::SceneObject* go);

    int IdleCount() const { return static_cast<int>(availableObjStack.size()); }

  private:
    void AddObjectToPool(platform::engine::SceneObject* go);
    platform::engine::SceneObject* NewObjectInstance();

    std::vector<platform::engine::Handle<platform::engine::SceneObject>> availableObjStack;
};

}  // namespace corvanta
