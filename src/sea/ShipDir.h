// The player's ship on the sea: it shows the one of eight heading models that matches the
// direction of the ship's current step across the sea grid.
#pragma once

#include <vector>

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta {

class ShipDir : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(ShipDir, platform::engine::Behaviour)
  public:
    // Exactly eight models: left, up-left, up, up-right, right, down-right, down, down-left.
    std::vector<platform::engine::Handle<platform::engine::Transform>> shipEffect;

    // Turns the ship for the step from (curx, cury) to (targetx, targety); a step to the same
    // cell changes nothing. Without exactly eight models it logs an error and does nothing.
    void SetShipDir(int curx, int cury, int targetx, int targety);
    // Hides every model, then shows model `index` when it is one of them.
    void SetShipEffect(int index);

    static void DeclareFields(platform::engine::FieldList<ShipDir>& f);
};

}  // namespace corvanta
