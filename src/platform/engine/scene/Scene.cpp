#include "platform/engine/scene/Scene.h"

#include <algorithm>

#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> out;
    out.reserve(static_cast<std::size_t>(live_));
    for (SceneObject* o : roots_)
        if (o && !o->IsDestroyed()) out.push_back(o);
    return out;
}

SceneObject* Scene::FindRoot(std::string_view name) const {
    for (SceneObject* o : roots_)
        if (o && !o->IsDestroyRequested() && o->Name() == name) return o;
    return nullptr;
}

void Scene::AddRoot(SceneObject* object, int index) {
    if (index < 0 || index >= live_) {
        object->rootSlot_ = static_cast<int>(roots_.size());
        roots_.push_back(object);
    } else {
        Compact();
        roots_.insert(roots_.begin() + index, object);
        for (std::size_t i = static_cast<std::size_t>(index); i < roots_.size(); ++i)
            roots_[i]->rootSlot_ = static_cast<int>(i);
    }
    ++live_;
}

void Scene::RemoveRoot(SceneObject* object) {
    const int slot = object->rootSlot_;
    if (slot < 0 || slot >= static_cast<int>(roots_.size()) ||
        roots_[static_cast<std::size_t>(slot)] != object)
        return;
    roots_[static_cast<std::size_t>(slot)] = nullptr;
    object->rootSlot_ = -1;
    --live_;
    while (!roots_.empty() && !roots_.back()) roots_.pop_back();
    // Compacting when more than half the slots are empty keeps removal amortised constant.
    const std::size_t empty = roots_.size() - static_cast<std::size_t>(live_);
    if (empty > 32 && empty > static_cast<std::size_t>(live_)) Compact();
}

void Scene::Compact() {
    std::erase(roots_, nullptr);
    for (std::size_t i = 0; i < roots_.size(); ++i) roots_[i]->rootSlot_ = static_cast<int>(i);
}

int Scene::RootIndex(const SceneObject* object) const {
    const int slot = object->rootSlot_;
    if (slot < 0 || slot >= static_cast<int>(roots_.size()) ||
        roots_[static_cast<std::size_t>(slot)] != object)
        return -1;
    return static_cast<int>(std::count_if(roots_.begin(), roots_.begin() + slot,
                                          [](const SceneObject* o) { return o != nullptr; }));
}

}  // namespace corvanta::platform::engine
