// Corvanta.Shader: the registered shaders, found by name.
#include <string_view>

#include "platform/engine/render/Shader.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Shader;

void RegisterLua_Shader(LuaModule& m) {
    m.Class<Shader, engine::Asset>("Shader")
        // A name no shader is registered under answers the magenta error shader ("Hidden/Error")
        // and logs one error line for that name.
        .Static("Find", [](std::string_view name) { return Shader::FindOrError(name); })
        .Property("passCount", &Shader::PassCount)
        .Method("FindPass", &Shader::FindPass)
        .Property("renderQueue", &Shader::RenderQueue);
}

}  // namespace corvanta::platform::lua::engine_wrap
