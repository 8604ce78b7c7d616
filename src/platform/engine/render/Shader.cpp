#include "platform/engine/render/Shader.h"

#include <map>

#include "platform/engine/render/Material.h"
#include "platform/engine/render/Texture2D.h"

namespace corvanta::platform::engine {
namespace {

// Main texture (white when none) times the material colour times the input tint.
Color TexturedTint(const Material& m, const ShaderInput& in) {
    Color c = Color::White();
    if (auto* t = dynamic_cast<const Texture2D*>(m.MainTexture().get())) c = t->Sample(in.uv);
    Color tint = m.GetColor(Material::kColorProperty);
    return Color(c.r * tint.r * in.color.r, c.g * tint.g * in.color.g, c.b * tint.b * in.color.b,
                 c.a * tint.a * in.color.a);
}

std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Registry() {
    static std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders = [] {
        std::map<std::string, std::shared_ptr<Shader>, std::less<>> m;
        auto add = [&](const char* name, int queue) {
            m.emplace(name, std::make_shared<Shader>(name, TexturedTint, queue));
        };
        add(Shader::kDefaultName, Shader::kGeometryQueue);
        add("Unlit/Texture", Shader::kGeometryQueue);
        add("Sprites/Default", Shader::kTransparentQueue);
        return m;
    }();
    return shaders;
}

}  // namespace

Shader::Shader(std::string name, ShaderFunction function, int renderQueue)
    : function_(std::move(function)), renderQueue_(renderQueue) {
    SetName(std::move(name));
}

std::shared_ptr<Shader> Shader::Register(std::string name, ShaderFunction function,
                                         int renderQueue) {
    auto& registry = Registry();
    if (auto it = registry.find(name); it != registry.end()) {
        it->second->function_ = std::move(function);
        it->second->renderQueue_ = renderQueue;
        return it->second;
    }
    auto shader = std::make_shared<Shader>(name, std::move(function), renderQueue);
    registry.emplace(std::move(name), shader);
    return shader;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& registry = Registry();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}

std::shared_ptr<Shader> Shader::Default() {
    return Find(kDefaultName);
}

std::vector<std::string> Shader::RegisteredNames() {
    std::vector<std::string> names;
    for (const auto& [name, shader] : Registry()) names.push_back(name);
    return names;
}

Color Shader::Shade(const Material& material, const ShaderInput& input) const {
    return function_ ? function_(material, input) : Color::Clear();
}

}  // namespace corvanta::platform::engine
