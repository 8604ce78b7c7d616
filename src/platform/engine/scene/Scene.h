// A loaded scene: a name and its ordered root objects. The engine keeps the active scene and a
// scene of objects that survive scene loads.
#pragma once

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
    // Constant time: the slot is left empty and the list is compacted once enough are empty.
    void RemoveRoot(SceneObject* object);
    int RootIndex(const SceneObject* object) const;
    void Compact();

    std::string name_;
    std::string path_;
    // Owned by the engine's object table, in root order; removed roots leave null slots, and each
    // root keeps its slot (SceneObject::rootSlot_), so slots also rank the roots.
    std::vector<SceneObject*> roots_;
    int live_ = 0;
};

}  // namespace corvanta::platform::engine
