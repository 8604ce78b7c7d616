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
    int RootCount() const { return static_cast<int>(roots_.size()); }
    // A root object by exact name; null when absent.
    SceneObject* FindRoot(std::string_view name) const;

  private:
    friend class Engine;
    friend class SceneObject;
    friend class Transform;
    friend class SceneLoader;
    void AddRoot(SceneObject* object, int index = -1);
    void RemoveRoot(SceneObject* object);
    int RootIndex(const SceneObject* object) const;

    std::string name_;
    std::string path_;
    std::vector<SceneObject*> roots_;  // owned by the engine's object table
};

}  // namespace corvanta::platform::engine
