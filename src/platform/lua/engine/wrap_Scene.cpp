// Corvanta.Scene: the active scene as scripts see it, its name and its root objects. Scenes
// come and go with scene loads, so scripts never hold one; these are lookups.
#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Engine;

namespace {
// The Lua class stands for "the active scene", not for a Scene instance.
struct ActiveScene {};
}  // namespace

void RegisterLua_Scene(LuaModule& m) {
    m.Class<ActiveScene>("Scene")
        .StaticProperty("name", [] { return Engine::Current().ActiveScene().Name(); })
        .StaticProperty("rootCount", [] { return Engine::Current().ActiveScene().RootCount(); })
        .Static("GetRootObjects", [] { return Engine::Current().ActiveScene().RootObjects(); })
        .Static("FindRoot", [](std::string_view name) {
            return Engine::Current().ActiveScene().FindRoot(name);
        });
}

}  // namespace corvanta::platform::lua::engine_wrap
