// Corvanta.Shader: the registered shaders, found by name.
#include <string_view>

#include "platform/engine/render/Shader.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Shader;

void RegisterLua_Shader(LuaModule& m) {
    m.Class<Shader, engine::Asset>("Shader")
        // nil for a name no shader is registered under.
        .Static("Find", [](std::string_view name) { return Shader::Find(name); })
        .Property("renderQueue", &Shader::RenderQueue);
}

}  // namespace corvanta::platform::lua::engine_wrap
