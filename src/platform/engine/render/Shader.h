// Shaders are C++ functions registered by name: given a material and the interpolated inputs of
// one pixel, they answer its colour. Materials name their shader; Find answers the registered
// one, so full-screen passes and the software renderer compute real pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector2.h"

namespace corvanta::platform::engine {

class Material;

// What a shader receives for one pixel.
struct ShaderInput {
    Vector2 uv;                    // texture coordinates, origin bottom-left
    Color color = Color::White();  // vertex or sprite tint
};

using ShaderFunction = std::function<Color(const Material&, const ShaderInput&)>;

class Shader final : public Asset {
  public:
    static constexpr const char* kTypeName = "Shader";
    const char* TypeName() const override { return kTypeName; }
    // The shader materials fall back to; it samples the main texture and tints it.
    static constexpr const char* kDefaultName = "Standard";
    static constexpr int kGeometryQueue = 2000;
    static constexpr int kTransparentQueue = 3000;

    // Registers (or redefines, keeping the same shader object) a shader.
    static std::shared_ptr<Shader> Register(std::string name, ShaderFunction function,
                                            int renderQueue = kGeometryQueue);
    // Null when no shader of that name is registered.
    static std::shared_ptr<Shader> Find(std::string_view name);
    static std::shared_ptr<Shader> Default();
    static std::vector<std::string> RegisteredNames();

    int RenderQueue() const { return renderQueue_; }
    Color Shade(const Material& material, const ShaderInput& input) const;

    // Internal (use Register).
    Shader(std::string name, ShaderFunction function, int renderQueue);

  private:
    ShaderFunction function_;
    int renderQueue_;
};

}  // namespace corvanta::platform::engine
