/*
 * Runs the registration functions one after another on a single Lua state, in an order that puts
 * base classes and extended classes before whatever relies on them.
 */
#include "scripting/HostLuaClasses.h"

#include "platform/lua/engine/EngineTypes.h"

namespace corvanta {

void RegisterHostLuaClasses(platform::lua::LuaState& state) {
    // Bases before the classes that derive from them: the engine's types first.
    platform::lua::RegisterEngineTypes(state);
    RegisterLua_Managers(state);
    RegisterLua_ResourceManager(state);
    RegisterLua_Util(state);
    RegisterLua_AppConst(state);
    RegisterLua_LuaManager(state);
    RegisterLua_GameManager(state);
    RegisterLua_TimerManager(state);
    RegisterLua_ThreadManager(state);
    RegisterLua_ObjectPoolManager(state);
    RegisterLua_LuaHelper(state);
    RegisterLua_PanelManager(state);
    RegisterLua_LuaBehaviour(state);
    RegisterLua_ByteBuffer(state);
    RegisterLua_NetworkManager(state);
    RegisterLua_MinaClient(state);
    RegisterLua_Zipper(state);
    RegisterLua_WebRequestDownLoad(state);
    // Must stay after RegisterLua_ResourceManager: it looks up that published class and throws
    // std::logic_error when it is not there.
    RegisterLua_ResourceManagerNetImages(state);
}

}  // namespace corvanta
