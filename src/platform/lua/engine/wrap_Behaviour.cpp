// Corvanta.Behaviour: a component that scripts can switch off and on.
#include "platform/engine/scene/Component.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

void RegisterLua_Behaviour(LuaModule& m) {
    m.Class<engine::Behaviour, engine::Component>("Behaviour")
        .Property("enabled", &engine::Behaviour::IsEnabled, &engine::Behaviour::SetEnabled);
}

}  // namespace corvanta::platform::lua::engine_wrap
