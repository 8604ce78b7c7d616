// Publishes the world map to Lua: the MapMgr and CameraForMap globals, and the cell grid
// (CellMap, CellInfo).
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterMapLua(platform::lua::LuaState& state);
// The land map's objects: mapObj, HomeBuildingItem, LoopMap, NpcManager, NpcController, CarLight.
void RegisterMapObjectsLua(platform::lua::LuaState& state);

}  // namespace corvanta
