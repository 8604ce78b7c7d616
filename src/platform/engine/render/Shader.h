// Shaders are C++ programs registered by name: each has one or more passes, and a pass is a
// vertex stage (object-space vertex to clip space and the values to interpolate), a fragment
// stage (interpolated values to a colour) and the render state that blends, culls and tests.
// Materials name their shader; the software renderer runs the stages, so blits, full-screen
// passes and camera images compute real pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector4.h"
#include "platform/engine/render/RenderState.h"
#include "platform/engine/render/Sampler.h"

namespace corvanta::platform::engine {

class Material;
class Shader;

// What a one-function shader receives for one pixel.
struct ShaderInput {
    Vector2 uv;                    // texture coordinates, origin bottom-left
    Color color = Color::White();  // vertex or sprite tint
};

using ShaderFunction = std::function<Color(const Material&, const ShaderInput&)>;

struct VertexInput {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Vector2 uv2;
    Color color = Color::White();
};

struct VertexOutput {
    Vector4 position;  // clip space (OpenGL conventions: -w <= x, y, z <= w inside)
    Vector2 uv;
    Vector2 uv2;
    Color color = Color::White();
};

struct FragmentInput {
    Vector2 uv;
    Vector2 uv2;
    Color color = Color::White();
    Vector2 position;  // pixel centre in the target, origin bottom-left
    float depth = 0;   // 0 at the near plane, 1 at the far plane
};

// Everything a stage may read about the draw it belongs to. Textures are resolved when the draw
// is submitted; the material must stay alive until the renderer has finished the draw.
struct DrawContext {
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    Matrix4x4 model = Matrix4x4::Identity();
    Matrix4x4 view = Matrix4x4::Identity();
    Matrix4x4 projection = Matrix4x4::Identity();
    Matrix4x4 modelViewProjection = Matrix4x4::Identity();
    Sampler mainTexture;               // "_MainTex" with its scale and offset; white when absent
    Color mainColor = Color::White();  // "_Color"
    // Every texture property of the material (name points into the material).
    std::vector<std::pair<const std::string*, Sampler>> textures;
    Vector2 targetSize;

    // The sampler of a texture property; a blank (white) one when the material has none.
    const Sampler& Texture(std::string_view name) const;
    bool Keyword(std::string_view keyword) const;
    float Float(std::string_view name) const;
    Color ColorProperty(std::string_view name) const;
    Vector4 VectorProperty(std::string_view name) const;
    Matrix4x4 MatrixProperty(std::string_view name) const;

    // A context of the material's values (textures, main texture and colour), identity matrices.
    static DrawContext ForMaterial(const Material& material, const Shader& shader);
};

using VertexStage = VertexOutput (*)(const VertexInput&, const DrawContext&);
using FragmentStage = Color (*)(const FragmentInput&, const DrawContext&);

struct ShaderPass {
    std::string name;
    VertexStage vertex = nullptr;      // null: the model-view-projection transform
    FragmentStage fragment = nullptr;  // null: main texture times main colour times vertex colour
    RenderState state;
};

struct ShaderProgram {
    std::vector<ShaderPass> passes;
    int renderQueue = 2000;
    std::vector<std::string> keywords;  // the keywords the stages look at
};

// The vertex stage passes use when they name none, and the fragment stage likewise.
VertexOutput TransformVertex(const VertexInput& in, const DrawContext& ctx);
Color TexturedTintFragment(const FragmentInput& in, const DrawContext& ctx);

class Shader final : public Asset {
  public:
    static constexpr const char* kTypeName = "Shader";
    const char* TypeName() const override { return kTypeName; }
    // The shader materials fall back to; it samples the main texture and tints it.
    static constexpr const char* kDefaultName = "Standard";
    // Drawn for an unknown shader name: plain magenta, so the mistake shows.
    static constexpr const char* kErrorName = "Hidden/Error";
    static constexpr const char* kBlitName = "Hidden/BlitCopy";
    static constexpr int kBackgroundQueue = 1000;
    static constexpr int kGeometryQueue = 2000;
    static constexpr int kAlphaTestQueue = 2450;
    static constexpr int kTransparentQueue = 3000;
    static constexpr int kOverlayQueue = 4000;

    // Registers (or redefines, keeping the same shader object) a shader.
    static std::shared_ptr<Shader> Register(std::string name, ShaderProgram program);
    // A one-pass shader of a per-pixel function; transparent queues blend by alpha.
    static std::shared_ptr<Shader> Register(std::string name, ShaderFunction function,
                                            int renderQueue = kGeometryQueue);
    // Null when no shader of that name is registered.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // The registered shader, else the error shader with one error line per unknown name.
    static std::shared_ptr<Shader> FindOrError(std::string_view name);
    static std::shared_ptr<Shader> Default();
    static std::shared_ptr<Shader> Error();
    static std::vector<std::string> RegisteredNames();

    int RenderQueue() const { return renderQueue_; }
    int PassCount() const { return static_cast<int>(passes_.size()); }
    // Index 0..PassCount()-1; others answer the first pass.
    const ShaderPass& Pass(int index) const;
    // -1 when there is no pass of that name.
    int FindPass(std::string_view name) const;
    const std::vector<std::string>& Keywords() const { return keywords_; }
    const ShaderFunction& Function() const { return function_; }

    // The first pass's fragment stage for one pixel of the material.
    Color Shade(const Material& material, const ShaderInput& input) const;

    // Internal (use Register).
    Shader(std::string name, ShaderProgram program);

  private:
    void Define(ShaderProgram program);
    std::vector<ShaderPass> passes_;
    std::vector<std::string> keywords_;
    ShaderFunction function_;  // for one-function shaders
    int renderQueue_ = kGeometryQueue;
};

}  // namespace corvanta::platform::engine
