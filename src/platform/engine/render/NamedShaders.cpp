#include "platform/engine/render/NamedShaders.h"

#include <cmath>

#include "platform/engine/render/Material.h"

namespace corvanta::platform::engine {
namespace {

RenderState Overlay(BlendMode blend) {
    RenderState s;
    s.blend = blend;
    s.cull = CullMode::Off;
    s.depthTest = CompareFunction::Always;
    s.depthWrite = false;
    return s;
}

// The quad arrives in -1..1 and is already in clip space: whatever the matrices, it covers the
// target.
VertexOutput ClipSpaceQuad(const VertexInput& in, const DrawContext&) {
    VertexOutput out;
    out.position = Vector4(in.position.x, in.position.y, 0.0f, 1.0f);
    out.uv = in.uv;
    out.uv2 = in.uv2;
    out.color = in.color;
    return out;
}

// The main image, with the optional second image ("_Tex2", second UVs) laid over it by its
// alpha.
Color FullScreenFragment(const FragmentInput& in, const DrawContext& ctx) {
    Color c = ctx.mainTexture.Sample(in.uv) * ctx.mainColor;
    if (ctx.material && ctx.material->GetTexture("_Tex2")) {
        const Color t = ctx.Texture("_Tex2").Sample(in.uv2);
        c = Color(c.r + (t.r - c.r) * t.a, c.g + (t.g - c.g) * t.a, c.b + (t.b - c.b) * t.a,
                  t.a + c.a * (1.0f - t.a));
    }
    return c;
}

// Separable kernels applied in both directions at once; "_BlurAmount" spreads the taps in
// texels. GAUSSIAN3 (1 2 1), GAUSSIAN5 (1 4 6 4 1), ANTIALIAS (the pixel and its four diagonal
// neighbours); no keyword copies.
Color BlurFragment(const FragmentInput& in, const DrawContext& ctx) {
    const Sampler& s = ctx.mainTexture;
    if (!s.Bound()) return s.Sample(in.uv);
    const float amount = std::max(ctx.Float("_BlurAmount"), 0.0f);
    const float dx = amount / static_cast<float>(s.Width());
    const float dy = amount / static_cast<float>(s.Height());
    auto tap = [&](float i, float j) {
        return s.Sample(Vector2(in.uv.x + i * dx, in.uv.y + j * dy));
    };
    auto kernel = [&](const float* w, int n) {
        Color sum(0, 0, 0, 0);
        float total = 0;
        const int half = n / 2;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float k = w[i] * w[j];
                sum = sum + tap(static_cast<float>(i - half), static_cast<float>(j - half)) * k;
                total += k;
            }
        return sum * (1.0f / total);
    };
    if (ctx.Keyword("GAUSSIAN5")) {
        static const float w[5] = {1, 4, 6, 4, 1};
        return kernel(w, 5);
    }
    if (ctx.Keyword("GAUSSIAN3")) {
        static const float w[3] = {1, 2, 1};
        return kernel(w, 3);
    }
    if (ctx.Keyword("ANTIALIAS")) {
        Color sum = tap(0, 0) + tap(-1, -1) + tap(1, -1) + tap(-1, 1) + tap(1, 1);
        return sum * 0.2f;
    }
    return tap(0, 0);
}

// Paints a round dab of red at "_UV" (0..1, origin bottom-left) over the picture it is drawn
// onto; "_BrushSize" is the dab's radius in UV units (0.05 when unset).
Color PaintBrushFragment(const FragmentInput& in, const DrawContext& ctx) {
    const Color base = ctx.mainTexture.Sample(in.uv);
    const Vector4 centre = ctx.VectorProperty("_UV");
    float radius = ctx.Float("_BrushSize");
    if (!(radius > 0.0f)) radius = 0.05f;
    const float du = in.uv.x - centre.x, dv = in.uv.y - centre.y;
    if (du * du + dv * dv > radius * radius) return base;
    return Color(1.0f, base.g, base.b, 1.0f);
}

ShaderProgram OnePass(VertexStage vertex, FragmentStage fragment, RenderState state, int queue,
                      std::vector<std::string> keywords = {}) {
    ShaderProgram p;
    p.passes.push_back(ShaderPass{"", vertex, fragment, state});
    p.renderQueue = queue;
    p.keywords = std::move(keywords);
    return p;
}

}  // namespace

std::vector<std::pair<std::string, ShaderProgram>> NamedShaderPrograms() {
    std::vector<std::pair<std::string, ShaderProgram>> out;
    out.emplace_back(kFullScreenShader, OnePass(ClipSpaceQuad, FullScreenFragment,
                                                Overlay(BlendMode::Alpha), Shader::kOverlayQueue));
    out.emplace_back(kFogBlurShader,
                     OnePass(ClipSpaceQuad, BlurFragment, Overlay(BlendMode::Opaque),
                             Shader::kOverlayQueue, {"GAUSSIAN3", "GAUSSIAN5", "ANTIALIAS"}));
    out.emplace_back(kPaintBrushShader, OnePass(ClipSpaceQuad, PaintBrushFragment,
                                                Overlay(BlendMode::Opaque), Shader::kOverlayQueue));
    return out;
}

}  // namespace corvanta::platform::engine
