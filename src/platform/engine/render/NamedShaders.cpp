#include "platform/engine/render/NamedShaders.h"

#include <algorithm>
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

// The fog over a camera's image. Each pixel's view ray (from "_InverseView" and
// "_FogCameraParams") meets the fog plane (PLANE_XY / PLANE_YZ / PLANE_XZ, at depth 0); the fog
// there is the alpha of "_FogTex" over the map ("_MapOffset" centre, "_MapSize" across) and
// "_OutsideFogStrength" beyond it. A ray that never meets the plane is fogged fully with
// FOGFARPLANE and left clear without. The fog colour is "_FogColor" or, with TEXTUREFOG,
// "_FogColorTex" tiled over the plane ("_FogColorTexScale": x tiles per world unit, y shifts
// the tiles along the plane's second axis), either mixed in by its alpha.
//
// The corners work out the view ray in map units (origin in uv2 and color.r, direction in
// color.gba); both are affine across the quad, so the interpolated values are exact and the
// pixels only intersect.
VertexOutput FogOfWarVertex(const VertexInput& in, const DrawContext& ctx) {
    VertexOutput out = ClipSpaceQuad(in, ctx);
    const Vector4 cam = ctx.VectorProperty("_FogCameraParams");
    const Matrix4x4 toWorld = ctx.MatrixProperty("_InverseView");
    const float sx = (in.uv.x * 2.0f - 1.0f) * cam.x * cam.y;
    const float sy = (in.uv.y * 2.0f - 1.0f) * cam.x;
    Vector3 origin, dir;
    if (ctx.Keyword("CAMERA_ORTHOGRAPHIC")) {
        origin = toWorld.MultiplyPoint(Vector3(sx, sy, 0.0f));
        dir = toWorld.MultiplyVector(Vector3(0.0f, 0.0f, -1.0f));
    } else {
        origin = toWorld.MultiplyPoint(Vector3(0.0f, 0.0f, 0.0f));
        dir = toWorld.MultiplyVector(Vector3(sx, sy, -1.0f));
    }
    // The plane's two axes (a, b) and its depth axis.
    const bool xy = ctx.Keyword("PLANE_XY"), yz = !xy && ctx.Keyword("PLANE_YZ");
    auto axes = [&](const Vector3& v) {
        if (xy) return Vector3(v.x, v.y, v.z);
        if (yz) return Vector3(v.y, v.z, v.x);
        return Vector3(v.x, v.z, v.y);
    };
    const Vector3 o = axes(origin), d = axes(dir);
    const Vector4 offset = ctx.VectorProperty("_MapOffset");
    const float size = ctx.Float("_MapSize");
    const float inv = size > 0.0f ? 1.0f / size : 0.0f;
    out.uv2 = Vector2((o.x - offset.x) * inv + 0.5f, (o.y - offset.y) * inv + 0.5f);
    out.color = Color(o.z, d.x * inv, d.y * inv, d.z);
    return out;
}

Color FogOfWarFragment(const FragmentInput& in, const DrawContext& ctx) {
    const Color base = ctx.mainTexture.Sample(in.uv);
    const float od = in.color.r, dd = in.color.a;
    const float t = std::fabs(dd) > 1e-8f ? -od / dd : -1.0f;
    float fog;
    float u = 0.0f, v = 0.0f;
    if (!(t >= 0.0f) || !std::isfinite(t)) {
        if (!ctx.Keyword("FOGFARPLANE")) return base;
        fog = 1.0f;
    } else {
        u = in.uv2.x + in.color.g * t;
        v = in.uv2.y + in.color.b * t;
        if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) {
            fog = ctx.Texture("_FogTex").Sample(Vector2(u, v)).a;
        } else {
            fog = std::clamp(ctx.Float("_OutsideFogStrength"), 0.0f, 1.0f);
        }
    }
    Color colour = ctx.ColorProperty("_FogColor");
    if (ctx.Keyword("TEXTUREFOG")) {
        // Back from map units to the plane's world coordinates.
        const float size = ctx.Float("_MapSize");
        const Vector4 offset = ctx.VectorProperty("_MapOffset");
        const float pa = (u - 0.5f) * size + offset.x, pb = (v - 0.5f) * size + offset.y;
        const Vector4 scale = ctx.VectorProperty("_FogColorTexScale");
        colour =
            ctx.Texture("_FogColorTex").Sample(Vector2(pa * scale.x, (pb + scale.y) * scale.x));
    }
    const float k = std::clamp(fog * colour.a, 0.0f, 1.0f);
    return Color(base.r + (colour.r - base.r) * k, base.g + (colour.g - base.g) * k,
                 base.b + (colour.b - base.b) * k, base.a);
}

// The clear-fog pass: what the clear-fog camera drew ("_SkyboxTex", cleared to transparent)
// laid over the fogged image by its alpha, so the masked layers stand out of the fog.
Color ClearFogFragment(const FragmentInput& in, const DrawContext& ctx) {
    const Color base = ctx.mainTexture.Sample(in.uv);
    const Color sky = ctx.Texture("_SkyboxTex").Sample(in.uv);
    const float k = std::clamp(sky.a, 0.0f, 1.0f);
    return Color(base.r + (sky.r - base.r) * k, base.g + (sky.g - base.g) * k,
                 base.b + (sky.b - base.b) * k, base.a);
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
    // A backdrop: drawn first and writing no depth, so whatever the camera sees lies over it.
    out.emplace_back(kFullScreenShader,
                     OnePass(ClipSpaceQuad, FullScreenFragment, Overlay(BlendMode::Alpha),
                             Shader::kBackgroundQueue));
    out.emplace_back(kFogBlurShader,
                     OnePass(ClipSpaceQuad, BlurFragment, Overlay(BlendMode::Opaque),
                             Shader::kOverlayQueue, {"GAUSSIAN3", "GAUSSIAN5", "ANTIALIAS"}));
    out.emplace_back(
        kFogOfWarShader,
        OnePass(FogOfWarVertex, FogOfWarFragment, Overlay(BlendMode::Opaque), Shader::kOverlayQueue,
                {"CAMERA_PERSPECTIVE", "CAMERA_ORTHOGRAPHIC", "PLANE_XY", "PLANE_YZ", "PLANE_XZ",
                 "TEXTUREFOG", "FOGFARPLANE", "CLEARFOG"}));
    out.emplace_back(kClearFogShader, OnePass(ClipSpaceQuad, ClearFogFragment,
                                              Overlay(BlendMode::Opaque), Shader::kOverlayQueue));
    out.emplace_back(kPaintBrushShader, OnePass(ClipSpaceQuad, PaintBrushFragment,
                                                Overlay(BlendMode::Opaque), Shader::kOverlayQueue));
    return out;
}

}  // namespace corvanta::platform::engine
