// Corvanta.Material: a shader and its property values, keywords and render queue. Scripts copy
// template materials (Material.New(template)) and change the copies; a material made by a script
// stays alive while Lua holds it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/render/Material.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Color;
using engine::Material;
using engine::Shader;
using engine::Texture;
using engine::Vector4;

void RegisterLua_Material(LuaModule& m) {
    m.Class<Material, engine::Asset>("Material")
        // A copy of a template material (shader, properties, keywords, queue, name), or a fresh
        // material of a shader (the default shader without one).
        .Static("New",
                [](const Material& source) {
                    return ScriptOwned<Material>{std::make_shared<Material>(source)};
                })
        .Static("New",
                [](std::shared_ptr<Shader> shader) {
                    return ScriptOwned<Material>{std::make_shared<Material>(std::move(shader))};
                })
        .Static("New", [] { return ScriptOwned<Material>{std::make_shared<Material>()}; })
        // Assigning nil selects the default shader.
        .Property(
            "shader", [](const Material& mat) { return mat.GetShader(); },
            [](Material& mat, std::shared_ptr<Shader> shader) { mat.SetShader(std::move(shader)); })
        .Property("renderQueue", &Material::RenderQueue, &Material::SetRenderQueue)
        .Property("mainTexture", &Material::MainTexture, &Material::SetMainTexture)
        .Property("color", &Material::GetMainColor, &Material::SetMainColor)
        .Property("shaderKeywords", &Material::ShaderKeywords, &Material::SetShaderKeywords)
        .Method("HasProperty", &Material::HasProperty)
        .Method("GetFloat", &Material::GetFloat)
        .Method("SetFloat", &Material::SetFloat)
        .Method("GetInt", &Material::GetInt)
        .Method("SetInt", &Material::SetInt)
        .Method("GetColor", &Material::GetColor)
        .Method("SetColor", &Material::SetColor)
        .Method("GetVector", &Material::GetVector)
        .Method("SetVector", &Material::SetVector)
        .Method("GetTexture", &Material::GetTexture)
        .Method("SetTexture", &Material::SetTexture)
        .Method("CopyPropertiesFromMaterial", &Material::CopyPropertiesFromMaterial)
        .Method("EnableKeyword", &Material::EnableKeyword)
        .Method("DisableKeyword", &Material::DisableKeyword)
        .Method("IsKeywordEnabled", &Material::IsKeywordEnabled);
}

}  // namespace corvanta::platform::lua::engine_wrap
