#include "platform/engine/scene/Scene.h"

#include <algorithm>

#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> out;
    for (SceneObject* o : roots_)
        if (!o->IsDestroyed()) out.push_back(o);
    return out;
}

SceneObject* Scene::FindRoot(std::string_view name) const {
    for (SceneObject* o : roots_)
        if (!o->IsDestroyRequested() && o->Name() == name) return o;
    return nullptr;
}

void Scene::AddRoot(SceneObject* object, int index) {
    if (index < 0 || index >= static_cast<int>(roots_.size())) {
        roots_.push_back(object);
    } else {
        roots_.insert(roots_.begin() + index, object);
    }
}

void Scene::RemoveRoot(SceneObject* object) {
    roots_.erase(std::remove(roots_.begin(), roots_.end(), object), roots_.end());
}

int Scene::RootIndex(const SceneObject* object) const {
    auto it = std::find(roots_.begin(), roots_.end(), object);
    return it == roots_.end() ? -1 : static_cast<int>(it - roots_.begin());
}

}  // namespace corvanta::platform::engine
