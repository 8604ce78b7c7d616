/*
 * Passes one Lua state through four registration functions in a fixed order, resource manager
 * first.
 */
#include "resources/ResourcesLua.h"

namespace corvanta {

void RegisterResourcesLua(platform::lua::LuaState& state) {
    RegisterLua_ResourceManager(state);
    RegisterLua_Zipper(state);
    RegisterLua_WebRequestDownLoad(state);
    RegisterLua_ResourceManagerNetImages(state);
}

}  // namespace corvanta
