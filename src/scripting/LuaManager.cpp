#include "scripting/LuaManager.h"

namespace corvanta {

std::optional<std::vector<platform::lua::LuaValue>> LuaManager::CallFunction(
    const std::string& /*funcName*/, const std::vector<platform::lua::LuaValue>& /*args*/) {
    return std::nullopt;  // no Lua state yet
}

void LuaManager::LuaGC() {}

}  // namespace corvanta
