// Corvanta.Log: information, warning and error lines into the engine log.
#include <string_view>

#include "platform/engine/system/Log.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Log;

void RegisterLua_Log(LuaModule& m) {
    m.Class<Log>("Log")
        .Static("Info", [](std::string_view message) { Log::Info(message); })
        .Static("Warning", [](std::string_view message) { Log::Warning(message); })
        .Static("Error", [](std::string_view message) { Log::Error(message); });
}

}  // namespace corvanta::platform::lua::engine_wrap
