// Every component type that the land map's templates carry, for the host's component list.
#pragma once

#include "map/BuildingItem.h"
#include "map/MapItems.h"
#include "map/MapObjects.h"
#include "map/NpcManager.h"
#include "map/RescueScene.h"

namespace corvanta {

// Calls f.template operator()<T>() for each component type.
template <class F>
void ForEachMapObjectsComponent(F&& f) {
    f.template operator()<BuildingItem>();
    f.template operator()<HomeBuildingItem>();
    f.template operator()<mapObj>();
    f.template operator()<flagObj>();
    f.template operator()<LoopMap>();
    f.template operator()<DepartmentArea>();
    f.template operator()<NotDes>();
    f.template operator()<NpcController>();
    f.template operator()<NpcManager>();
    f.template operator()<CarLight>();
    f.template operator()<mapItem>();
    f.template operator()<SecMgr>();
    f.template operator()<UIPanelClickMgr>();
    f.template operator()<MainRay>();
    f.template operator()<DisasterRescueEffectController>();
    f.template operator()<CopterMgr>();
}

}  // namespace corvanta
