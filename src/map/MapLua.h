// Publishes the world map to Lua: the MapMgr and CameraForMap globals, and the cell grid
// (CellMap, CellInfo).
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterMapLua(platform::lua::LuaState& state);
// The land map's objects: buildings, map items and sections, map objects, flags, looping tiles,
// street traffic and the rescue scene.
void RegisterMapObjectsLua(platform::lua::LuaState& state);

}  // namespace corvanta
