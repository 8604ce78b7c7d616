// Publishes the engine layer to Lua: objects, scene objects, components and transforms, scene
// lookup, time, input, screen and application facts, stored preferences, the log, random
// numbers, math values, assets and web requests, all in the module table "Corvanta".
#pragma once

namespace corvanta::platform::lua {

class LuaState;

// Publishes every engine type into "Corvanta" of `state` (Corvanta.SceneObject,
// Corvanta.Transform, Corvanta.Time, ...). Call it once per state, before any host class that
// derives from an engine type (a component or behaviour) is published.
void RegisterEngineLua(LuaState& state);

}  // namespace corvanta::platform::lua
