// The components that take part in the frame, kept up to date as components are created,
// enabled, disabled, activated and destroyed, so that a frame walks what runs rather than every
// object in the scene. Each phase gets them in hierarchy order: scene, root order, depth first,
// component order - the order a walk of the scenes would give.
#pragma once

#include <memory>
#include <vector>

namespace corvanta::platform::engine {

class Component;
class Scene;
class SceneObject;

class HookLists {
  public:
    enum List { kAll, kFixedUpdate, kUpdate, kLateUpdate, kListCount };

    // Takes the component in or out after a change of its created, enabled, active or destroyed
    // state.
    void Refresh(Component& c);
    // The same for every component of an object and its descendants.
    void RefreshSubtree(SceneObject& object);
    // Objects moved in the hierarchy or between scenes: the order is worked out again.
    void OrderChanged() { orderDirty_ = true; }
    // The component has had its start hook; components not yet started are in the fixed-step and
    // update lists whatever hooks they have, since the first of those phases starts them.
    void Started(const Component& c);

    // The members of a list at this moment, in hierarchy order, held for the phase's duration.
    void Snapshot(List list, const Scene* active, const Scene* persistent,
                  std::vector<std::shared_ptr<Component>>& out);
    std::size_t MemberCount() const { return members_.size(); }

  private:
    bool Wanted(const Component& c) const;
    void Rebuild(const Scene* active, const Scene* persistent);
    void Derive();

    std::vector<Component*> members_;  // unordered; Component::memberSlot_ indexes it
    std::vector<Component*> ordered_;  // members in hierarchy order; nulls where members left
    std::vector<Component*> lists_[kListCount];
    bool orderDirty_ = false;
    bool derivedDirty_ = false;
};

}  // namespace corvanta::platform::engine
