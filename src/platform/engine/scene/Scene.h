// A loaded scene: a name and its ordered root objects. The engine keeps the active scene and a
// scene of objects that survive scene loads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::platform::engine {

class SceneObject;

class Scene {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    // Root objects in order (none destroyed).
    std::vector<SceneObject*> RootObjects() const;
    int RootCount() const { return live_; }
    // A root object by exact name; null when absent.
    SceneObject* FindRoot(std::string_view name) const;

  private:
    friend class Engine;
    friend class SceneObject;
    friend class Transform;
    friend class SceneLoader;
    void AddRoot(SceneObject* object, int index = -1);
    // Amortised constant time: the slot is left empty; empty slots at the front are dropped
    // without touching the other roots, scattered ones by compacting once they are the majority.
    void RemoveRoot(SceneObject* object);
    int RootIndex(const SceneObject* object) const;
    std::size_t IndexOf(const SceneObject* object) const;  // roots_.size() when not a root
    void Compact();

    std::string name_;
    std::string path_;
    // Owned by the engine's object table, in root order. Each root keeps its slot number
    // (SceneObject::rootSlot_, increasing along the list), at index slot - base_; removed roots
    // leave nulls, and head_ is the first index that may hold a root.
    std::vector<SceneObject*> roots_;
    std::int64_t base_ = 0;
    std::size_t head_ = 0;
    int live_ = 0;
};

}  // namespace corvanta::platform::engine
