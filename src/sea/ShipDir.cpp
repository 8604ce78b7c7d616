/*
 * Compares a step's target with its start to pick a heading index, then switches the models so
 * that at most one stays active.
 */
#include "sea/ShipDir.h"

#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta {

namespace eng = platform::engine;

void ShipDir::DeclareFields(eng::FieldList<ShipDir>& f) {
    f.Add("shipEffect", &ShipDir::shipEffect);
}

void ShipDir::SetShipDir(int curx, int cury, int targetx, int targety) {
    if (shipEffect.size() != 8) {
        eng::Log::Error("配置8个方向");
        return;
    }
    int index = -1;
    // Greater y counts as up: a step from (2, 2) to (3, 1) goes right and down and gives 5.
    if (targetx < curx) {
        index = targety > cury ? 1 : targety < cury ? 7 : 0;
    } else if (targetx > curx) {
        index = targety > cury ? 3 : targety < cury ? 5 : 4;
    } else if (targety > cury) {
        index = 2;
    } else if (targety < cury) {
        index = 6;
    }
    if (index >= 0) SetShipEffect(index);
}

void ShipDir::SetShipEffect(int index) {
    for (std::size_t i = 0; i < shipEffect.size(); ++i) {
        if (eng::Transform* t = shipEffect[i].Get()) t->Owner()->SetActive(false);
    }
    // An index outside the list, such as -1, leaves all models hidden.
    if (index >= 0 && static_cast<std::size_t>(index) < shipEffect.size()) {
        if (eng::Transform* t = shipEffect[static_cast<std::size_t>(index)].Get())
            t->Owner()->SetActive(true);
    }
}

}  // namespace corvanta
