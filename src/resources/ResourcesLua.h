// Publishes the resource floor to Lua: the resource manager (bundle members, then the network
// picture members), archive extraction and resumable downloads.
#pragma once

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

void RegisterResourcesLua(platform::lua::LuaState& state);

// One per published class, defined in its wrap_<Class>.cpp, called by RegisterResourcesLua in
// order.
void RegisterLua_ResourceManager(platform::lua::LuaState& state);
void RegisterLua_Zipper(platform::lua::LuaState& state);
void RegisterLua_WebRequestDownLoad(platform::lua::LuaState& state);
void RegisterLua_ResourceManagerNetImages(platform::lua::LuaState& state);

}  // namespace corvanta
