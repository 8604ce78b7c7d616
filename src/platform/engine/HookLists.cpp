/*
 * Keeps the components that take part in the frame in flat lists, one per kind of hook, ordered as
 * a depth-first walk of the scenes. Refresh adds or drops members as their state changes and only
 * marks what became stale. Snapshot repairs that on demand: Rebuild sorts again after additions or
 * moves, and Derive refills the lists from the sorted order. Components store their own slots in
 * members_ and ordered_, so removal needs no search.
 */
#include "platform/engine/HookLists.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/Scene.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::engine {

namespace {

// Marks hooks_ as filled in, which tells a component without hooks from one not asked yet.
constexpr unsigned kHooksKnown = 1u << 31;
// In a position key, an object's own components sort before its children.
constexpr std::uint64_t kChildMark = std::uint64_t{1} << 32;

}  // namespace

bool HookLists::Wanted(const Component& c) const {
    const SceneObject* owner = c.owner_;
    return owner && owner->transform_ != &c && c.created_ && !c.IsDestroyed() && c.IsEnabled() &&
           owner->ActiveInHierarchy();
}

void HookLists::Refresh(Component& c) {
    const bool wanted = Wanted(c);
    // A slot of 0 or more means membership, so repeated calls without a change cost nothing.
    if (wanted == (c.memberSlot_ >= 0)) return;
    if (wanted) {
        if (!(c.hooks_ & kHooksKnown)) c.hooks_ = c.FrameHooks() | kHooksKnown;
        c.memberSlot_ = static_cast<int>(members_.size());
        members_.push_back(&c);
        orderDirty_ = true;
        return;
    }
    // The last member fills the gap: removing A from A, B, C puts C in slot 0. The slot of c is
    // reset only afterwards, which also covers c being the last one.
    Component* last = members_.back();
    members_[static_cast<std::size_t>(c.memberSlot_)] = last;
    last->memberSlot_ = c.memberSlot_;
    members_.pop_back();
    c.memberSlot_ = -1;
    if (c.orderedSlot_ >= 0) {
        // A hole instead of an erase keeps the other recorded slots valid until Derive closes the
        // gaps.
        ordered_[static_cast<std::size_t>(c.orderedSlot_)] = nullptr;
        c.orderedSlot_ = -1;
    }
    // Removal leaves the order of the others intact, so no new sort is needed.
    derivedDirty_ = true;
}

void HookLists::RefreshSubtree(SceneObject& object) {
    // Every component below is looked at, active or not: deactivation takes them out.
    object.VisitSubtree(true, [this](const SceneObject& o) {
        for (const auto& c : o.components_) Refresh(*c);
        return true;
    });
}

void HookLists::Started(const Component& c) {
    if (c.memberSlot_ < 0) return;
    // A component with both hooks stays in both lists after starting; any other was in at least
    // one of them only to be started.
    if ((c.hooks_ & (kFixedUpdateHook | kUpdateHook)) != (kFixedUpdateHook | kUpdateHook))
        derivedDirty_ = true;
}

void HookLists::Rebuild(const Scene* active, const Scene* persistent) {
    // Each member gets a key: scene rank, root position, child positions down to its object, its
    // index among the object's components. Sorting the keys gives the order of a depth-first walk
    // without walking the objects that have nothing to run.
    struct Keyed {
        std::size_t begin, end;
        Component* component;
    };
    std::vector<std::uint64_t> keys;
    std::vector<Keyed> items;
    items.reserve(members_.size());
    // Filled for all siblings at once, so a parent with many children is scanned once rather than
    // for each child.
    std::unordered_map<const Transform*, std::uint32_t> childIndex;
    std::vector<std::uint64_t> path;

    for (Component* c : members_) {
        c->orderedSlot_ = -1;
        const SceneObject* object = c->owner_;
        path.clear();
        const auto& components = object->components_;
        auto at = std::find_if(components.begin(), components.end(),
                               [c](const auto& p) { return p.get() == c; });
        path.push_back(static_cast<std::uint64_t>(at - components.begin()));
        const Transform* t = object->transform_;
        bool placed = true;
        while (t->parent_) {
            auto it = childIndex.find(t);
            if (it == childIndex.end()) {
                const auto& siblings = t->parent_->children_;
                for (std::size_t i = 0; i < siblings.size(); ++i)
                    childIndex[siblings[i]] = static_cast<std::uint32_t>(i);
                it = childIndex.find(t);
                if (it == childIndex.end()) {
                    placed = false;
                    break;
                }
            }
            // The path grows from the component up to the scene and is reversed below. Component 2
            // on child 1 of root 3 in the active scene gets 0, 3, 2^32+1, 2; component 5 on the
            // root itself gets 0, 3, 5 and sorts first.
            path.push_back(kChildMark + it->second);
            t = t->parent_;
        }
        const SceneObject* root = t->Owner();
        const int rank = root->scene_ == active ? 0 : root->scene_ == persistent ? 1 : -1;
        // Objects outside the loaded scenes (still being built) are not reached by the frame.
        if (!placed || rank < 0 || root->rootSlot_ < 0) continue;
        path.push_back(static_cast<std::uint64_t>(root->rootSlot_));
        path.push_back(static_cast<std::uint64_t>(rank));
        std::size_t begin = keys.size();
        keys.insert(keys.end(), path.rbegin(), path.rend());
        items.push_back({begin, keys.size(), c});
    }
    std::sort(items.begin(), items.end(), [&keys](const Keyed& a, const Keyed& b) {
        return std::lexicographical_compare(keys.begin() + static_cast<std::ptrdiff_t>(a.begin),
                                            keys.begin() + static_cast<std::ptrdiff_t>(a.end),
                                            keys.begin() + static_cast<std::ptrdiff_t>(b.begin),
                                            keys.begin() + static_cast<std::ptrdiff_t>(b.end));
    });
    ordered_.clear();
    for (const Keyed& item : items) ordered_.push_back(item.component);
    orderDirty_ = false;
    // The slots in ordered_ were reset above and only Derive assigns them again.
    derivedDirty_ = true;
}

void HookLists::Derive() {
    // Holes go first, so the indices recorded below match the final positions.
    std::erase(ordered_, nullptr);
    for (auto& list : lists_) list.clear();
    for (std::size_t i = 0; i < ordered_.size(); ++i) {
        Component* c = ordered_[i];
        c->orderedSlot_ = static_cast<int>(i);
        const unsigned hooks = c->hooks_;
        lists_[kAll].push_back(c);
        // Unstarted components join both this list and the update list, so whichever pass comes
        // first can start them.
        if ((hooks & kFixedUpdateHook) || !c->started_) lists_[kFixedUpdate].push_back(c);
        if ((hooks & kUpdateHook) || !c->started_) lists_[kUpdate].push_back(c);
        if (hooks & kLateUpdateHook) lists_[kLateUpdate].push_back(c);
    }
    derivedDirty_ = false;
}

void HookLists::Snapshot(List list, const Scene* active, const Scene* persistent,
                         std::vector<std::shared_ptr<Component>>& out) {
    // Rebuild comes first because it marks the derived lists as stale.
    if (orderDirty_) Rebuild(active, persistent);
    if (derivedDirty_) Derive();
    out.clear();
    out.reserve(lists_[list].size());
    // Shared pointers keep a component valid for the caller's checks even if a hook destroys it
    // during the pass.
    for (Component* c : lists_[list])
        out.push_back(std::static_pointer_cast<Component>(c->shared_from_this()));
}

}  // namespace corvanta::platform::engine
