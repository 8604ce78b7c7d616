// The fog folder's component types for the host's component list, and its Lua publication (the
// fog classes, their enumerations and the integer vectors, as Lua globals).
#pragma once

#include "fog/FogOfWar.h"
#include "fog/FogOfWarExtras.h"
#include "fog/FogOfWarUnit.h"

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

namespace fog {
// Calls f.template operator()<T>() for each component type.
template <class F>
void ForEachFogComponent(F&& f) {
    f.template operator()<FogOfWar>();
    f.template operator()<FogOfWarUnit>();
    f.template operator()<FogOfWarChunkManager>();
    f.template operator()<FogOfWarSecondary>();
    f.template operator()<FogOfWarEvents>();
    f.template operator()<HideInFog>();
}
}  // namespace fog

void RegisterFogLua(platform::lua::LuaState& state);

}  // namespace corvanta
