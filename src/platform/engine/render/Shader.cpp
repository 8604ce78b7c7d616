/*
 * Holds the table of shaders by name and the stages they run by default. The table is filled with
 * the built-in programs on first use, and later registrations add to it or redefine an entry in
 * place. Every program passes through Define, which fills in missing passes and stages, so drawing
 * code can call a pass's stages without null checks. A per-pixel function is wrapped as a one-pass
 * program whose fragment stage finds the function through the draw context. That context is built
 * from a material before any stage runs.
 */
#include "platform/engine/render/Shader.h"

#include <map>
#include <mutex>
#include <set>

#include "platform/engine/render/Material.h"
#include "platform/engine/render/NamedShaders.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

// Static because DrawContext::Texture returns a reference, which has to outlive the call.
const Sampler& BlankSampler() {
    static const Sampler blank;
    return blank;
}

Color Magenta(const FragmentInput&, const DrawContext&) {
    return Color(1, 0, 1, 1);
}

// Takes neither the main colour nor the vertex colour, so a blit copies the texture's values
// untinted.
Color CopyMain(const FragmentInput& in, const DrawContext& ctx) {
    return ctx.mainTexture.Sample(in.uv);
}

// A one-function shader's pixel: the registered function of the shader being drawn.
Color CallFunction(const FragmentInput& in, const DrawContext& ctx) {
    // FragmentStage is a plain function pointer and cannot carry a std::function, so the function
    // is reached through ctx.shader. With none set the pixel is clear.
    const ShaderFunction& f = ctx.shader->Function();
    return f ? f(*ctx.material, ShaderInput{in.uv, in.color}) : Color::Clear();
}

// The vertex stage stays null here, as does the fragment stage by default; Define replaces both
// with the standard ones.
ShaderProgram OnePass(RenderState state, int queue, FragmentStage fragment = nullptr) {
    ShaderProgram p;
    p.passes.push_back(ShaderPass{"", nullptr, fragment, state});
    p.renderQueue = queue;
    return p;
}

RenderState Opaque() {
    return RenderState{};
}

RenderState Blended(BlendMode mode, CullMode cull = CullMode::Off) {
    RenderState s;
    s.blend = mode;
    s.cull = cull;
    // Blended surfaces leave the depth buffer alone, so they do not hide what is drawn behind them
    // later.
    s.depthWrite = false;
    return s;
}

using Registry = std::map<std::string, std::shared_ptr<Shader>, std::less<>>;

Registry& Shaders() {
    // The lambda runs once, on the first call, so the built-ins are present before any Find or
    // Register looks at the table.
    static Registry shaders = [] {
        Registry m;
        auto add = [&](const char* name, ShaderProgram program) {
            m.emplace(name, std::make_shared<Shader>(name, std::move(program)));
        };
        add(Shader::kDefaultName, OnePass(Opaque(), Shader::kGeometryQueue));
        add("Unlit/Texture", OnePass(Opaque(), Shader::kGeometryQueue));
        add("Unlit/Transparent",
            OnePass(Blended(BlendMode::Alpha, CullMode::Back), Shader::kTransparentQueue));
        add("Sprites/Default", OnePass(Blended(BlendMode::Alpha), Shader::kTransparentQueue));
        add("Unlit/Additive", OnePass(Blended(BlendMode::Additive), Shader::kTransparentQueue));
        add("Unlit/Premultiplied",
            OnePass(Blended(BlendMode::Premultiplied), Shader::kTransparentQueue));
        add("Unlit/Multiply", OnePass(Blended(BlendMode::Multiply), Shader::kTransparentQueue));
        RenderState blit;
        blit.cull = CullMode::Off;
        // A blit has to cover its target whatever depth is stored there, and leaves that depth
        // unchanged.
        blit.depthTest = CompareFunction::Always;
        blit.depthWrite = false;
        add(Shader::kBlitName, OnePass(blit, Shader::kOverlayQueue, CopyMain));
        RenderState error;
        error.cull = CullMode::Off;
        add(Shader::kErrorName, OnePass(error, Shader::kGeometryQueue, Magenta));
        // emplace keeps an existing entry, so a named program cannot replace a built-in added
        // above under the same name.
        for (auto& [name, program] : NamedShaderPrograms())
            m.emplace(name, std::make_shared<Shader>(name, std::move(program)));
        return m;
    }();
    return shaders;
}

}  // namespace

VertexOutput TransformVertex(const VertexInput& in, const DrawContext& ctx) {
    VertexOutput out;
    // w = 1 makes the point take the matrix's translation.
    out.position = ctx.modelViewProjection * Vector4(in.position, 1.0f);
    out.uv = in.uv;
    out.uv2 = in.uv2;
    out.color = in.color;
    return out;
}

Color TexturedTintFragment(const FragmentInput& in, const DrawContext& ctx) {
    const Color t = ctx.mainTexture.Sample(in.uv);
    const Color& m = ctx.mainColor;
    return {t.r * m.r * in.color.r, t.g * m.g * in.color.g, t.b * m.b * in.color.b,
            t.a * m.a * in.color.a};
}

const Sampler& DrawContext::Texture(std::string_view name) const {
    // A linear search comparing the names themselves; n points to the material's own string.
    for (const auto& [n, s] : textures)
        if (*n == name) return s;
    return BlankSampler();
}

// These accessors answer a neutral value when the context has no material: false, zero, a clear
// colour or the identity matrix.
bool DrawContext::Keyword(std::string_view keyword) const {
    return material && material->IsKeywordEnabled(keyword);
}
float DrawContext::Float(std::string_view name) const {
    return material ? material->GetFloat(name) : 0.0f;
}
Color DrawContext::ColorProperty(std::string_view name) const {
    return material ? material->GetColor(name) : Color::Clear();
}
Vector4 DrawContext::VectorProperty(std::string_view name) const {
    return material ? material->GetVector(name) : Vector4(0, 0, 0, 0);
}
Matrix4x4 DrawContext::MatrixProperty(std::string_view name) const {
    return material ? material->GetMatrix(name) : Matrix4x4::Identity();
}

DrawContext DrawContext::ForMaterial(const Material& material, const Shader& shader) {
    DrawContext ctx;
    ctx.material = &material;
    ctx.shader = &shader;
    for (const auto& [name, texture] : material.Textures())
        ctx.textures.emplace_back(&name,
                                  Sampler(texture.get(), material.GetTextureScaleOffset(name)));
    // Has to follow the loop, since it looks the main texture up among the samplers just added. It
    // copies the sampler, and a missing property yields the blank one.
    ctx.mainTexture = ctx.Texture(Material::kMainTextureProperty);
    // White leaves the product in TexturedTintFragment unchanged when the material has no colour.
    ctx.mainColor = material.HasProperty(Material::kColorProperty)
                        ? material.GetColor(Material::kColorProperty)
                        : Color::White();
    return ctx;
}

Shader::Shader(std::string name, ShaderProgram program) {
    SetName(std::move(name));
    Define(std::move(program));
}

// Replaces passes, keywords and queue but not function_, which the Register overloads manage
// themselves.
void Shader::Define(ShaderProgram program) {
    passes_ = std::move(program.passes);
    // At least one pass must exist, because Pass answers passes_.front() for an index out of
    // range.
    if (passes_.empty()) passes_.push_back(ShaderPass{});
    for (auto& pass : passes_) {
        if (!pass.vertex) pass.vertex = TransformVertex;
        if (!pass.fragment) pass.fragment = TexturedTintFragment;
    }
    keywords_ = std::move(program.keywords);
    renderQueue_ = program.renderQueue;
}

std::shared_ptr<Shader> Shader::Register(std::string name, ShaderProgram program) {
    auto& registry = Shaders();
    if (auto it = registry.find(name); it != registry.end()) {
        // Redefining in place lets holders of the pointer see the new program. The old function is
        // dropped because the new program may not be a one-function shader.
        it->second->function_ = nullptr;
        it->second->Define(std::move(program));
        return it->second;
    }
    // The name is copied here and moved only in the next statement, as both the shader and the
    // table key need it.
    auto shader = std::make_shared<Shader>(name, std::move(program));
    registry.emplace(std::move(name), shader);
    return shader;
}

std::shared_ptr<Shader> Shader::Register(std::string name, ShaderFunction function,
                                         int renderQueue) {
    // Queue 3000 and above blends by alpha without writing depth; 2450, for instance, still gets
    // the opaque state.
    RenderState state = renderQueue >= kTransparentQueue ? Blended(BlendMode::Alpha) : Opaque();
    auto shader = Register(std::move(name), OnePass(state, renderQueue, CallFunction));
    // Set after Register, which clears the function when the name already exists.
    shader->function_ = std::move(function);
    return shader;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& registry = Shaders();
    // The std::less<> comparator lets the map be searched by string_view without building a
    // string.
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}

std::shared_ptr<Shader> Shader::FindOrError(std::string_view name) {
    if (auto shader = Find(name)) return shader;
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    bool first;
    {
        std::lock_guard lock(mutex);
        // second is true only for the first insertion of a name, so repeated lookups log once. The
        // lock is released before logging.
        first = reported.emplace(name).second;
    }
    if (first)
        Log::Error("Shader '" + std::string(name) + "' not found; drawing with " + kErrorName);
    return Error();
}

std::shared_ptr<Shader> Shader::Default() {
    return Find(kDefaultName);
}

std::shared_ptr<Shader> Shader::Error() {
    return Find(kErrorName);
}

std::vector<std::string> Shader::RegisteredNames() {
    std::vector<std::string> names;
    // The map is ordered, so the names come out sorted.
    for (const auto& [name, shader] : Shaders()) names.push_back(name);
    return names;
}

const ShaderPass& Shader::Pass(int index) const {
    if (index < 0 || index >= PassCount()) return passes_.front();
    return passes_[static_cast<std::size_t>(index)];
}

int Shader::FindPass(std::string_view name) const {
    for (std::size_t i = 0; i < passes_.size(); ++i)
        if (passes_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Runs the fragment stage alone: no vertex stage, culling, depth test or blending. The matrices in
// the context stay identity and uv2 repeats uv.
Color Shader::Shade(const Material& material, const ShaderInput& input) const {
    DrawContext ctx = DrawContext::ForMaterial(material, *this);
    FragmentInput in;
    in.uv = input.uv;
    in.uv2 = input.uv;
    in.color = input.color;
    return Pass(0).fragment(in, ctx);
}

}  // namespace corvanta::platform::engine
