// Corvanta.Asset: the base of everything loaded from bundles and built-in resources.
#include "platform/engine/assets/Asset.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

void RegisterLua_Asset(LuaModule& m) {
    m.Class<engine::Asset, engine::Object>("Asset");
}

}  // namespace corvanta::platform::lua::engine_wrap
