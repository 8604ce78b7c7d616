/*
 * Keeps a scene's roots in order without shifting the list at each removal. AddRoot gives out
 * slots, RemoveRoot blanks them and reclaims space when enough are blank, and IndexOf turns a slot
 * back into an index in constant time. The other methods have to step over the blanks.
 */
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
        object->rootSlot_ = base_ + static_cast<std::int64_t>(roots_.size());
        roots_.push_back(object);
    } else {
        // The index counts live roots, so blanks must go before it can serve as a position in
        // roots_. Compact also sets base_ to 0, which is why the slots below equal plain indexes.
        Compact();
        roots_.insert(roots_.begin() + index, object);
        for (std::size_t i = static_cast<std::size_t>(index); i < roots_.size(); ++i)
            roots_[i]->rootSlot_ = static_cast<std::int64_t>(i);
    }
    ++live_;
}

std::size_t Scene::IndexOf(const SceneObject* object) const {
    const std::int64_t index = object->rootSlot_ - base_;
    // RemoveRoot leaves -1 in rootSlot_. The pointer comparison turns away an object whose slot
    // number belongs to another scene's list.
    if (object->rootSlot_ < 0 || index < 0 || index >= static_cast<std::int64_t>(roots_.size()) ||
        roots_[static_cast<std::size_t>(index)] != object)
        return roots_.size();
    return static_cast<std::size_t>(index);
}

void Scene::RemoveRoot(SceneObject* object) {
    const std::size_t index = IndexOf(object);
    if (index == roots_.size()) return;
    roots_[index] = nullptr;
    object->rootSlot_ = -1;
    --live_;
    while (!roots_.empty() && !roots_.back()) roots_.pop_back();
    while (head_ < roots_.size() && !roots_[head_]) ++head_;
    if (head_ >= roots_.size()) {
        base_ += static_cast<std::int64_t>(roots_.size());
        roots_.clear();
        head_ = 0;
        return;
    }
    // Empty slots in front go by moving pointers alone; slot numbers stay as they are.
    if (head_ > 32 && head_ * 2 > roots_.size()) {
        // With base_ 0, head_ 40 and 70 entries, the first 40 go and base_ becomes 40; a root with
        // slot 45 is then found at index 5.
        roots_.erase(roots_.begin(), roots_.begin() + static_cast<std::ptrdiff_t>(head_));
        base_ += static_cast<std::int64_t>(head_);
        head_ = 0;
    }
    // Blanks between live roots: 100 entries, head_ 10 and 40 live give 50, which exceeds both 32
    // and 40, so the list is compacted.
    const std::size_t scattered = roots_.size() - head_ - static_cast<std::size_t>(live_);
    if (scattered > 32 && scattered > static_cast<std::size_t>(live_)) Compact();
}

void Scene::Compact() {
    std::erase(roots_, nullptr);
    base_ = 0;
    head_ = 0;
    for (std::size_t i = 0; i < roots_.size(); ++i)
        roots_[i]->rootSlot_ = static_cast<std::int64_t>(i);
}

int Scene::RootIndex(const SceneObject* object) const {
    const std::size_t index = IndexOf(object);
    if (index == roots_.size()) return -1;
    return static_cast<int>(std::count_if(roots_.begin() + static_cast<std::ptrdiff_t>(head_),
                                          roots_.begin() + static_cast<std::ptrdiff_t>(index),
                                          [](const SceneObject* o) { return o != nullptr; }));
}

}  // namespace corvanta::platform::engine
