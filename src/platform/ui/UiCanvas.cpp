/*
 * Turns drawing calls in local space into rasterizer draws and text pixels on one target. A shape
 * goes to stage space by the caller's matrix, to clip space by ToClip, and through Submit to the
 * rasterizer. Text skips that path: it is written to the colour buffer in target pixels, scaled by
 * sx_ and sy_, after pending shapes are flushed. The canvas's lifetime is the drawing session,
 * begun in the constructor and ended in the destructor, so the rasterizer and target must outlive
 * it.
 */
#include "platform/ui/UiCanvas.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/engine/render/Shader.h"
#include "platform/engine/text/TextDraw.h"
#include "platform/ui/UiTexture.h"

namespace corvanta::platform::ui {

using engine::VertexInput;

namespace {

// No depth, both faces: the UI draws in tree order.
std::shared_ptr<engine::Shader> UiShader(const char* name, engine::BlendMode blend) {
    // A shader already registered under this name is used as it stands, and blend is then ignored.
    if (auto s = engine::Shader::Find(name)) return s;
    engine::ShaderProgram p;
    engine::RenderState st;
    st.blend = blend;
    st.cull = engine::CullMode::Off;
    st.depthTest = engine::CompareFunction::Always;
    st.depthWrite = false;
    p.passes.push_back(engine::ShaderPass{"", nullptr, nullptr, st});
    p.renderQueue = engine::Shader::kOverlayQueue;
    return engine::Shader::Register(name, std::move(p));
}

// One material per blend mode for every canvas: they hold no per-draw state (textures come
// with each draw).
std::shared_ptr<engine::Material> SharedMaterial() {
    static std::shared_ptr<engine::Material> material =
        std::make_shared<engine::Material>(UiShader("UI/Default", engine::BlendMode::Alpha));
    return material;
}

std::shared_ptr<engine::Material> OpaqueMaterial() {
    static std::shared_ptr<engine::Material> material =
        std::make_shared<engine::Material>(UiShader("UI/Opaque", engine::BlendMode::Opaque));
    return material;
}

}  // namespace

// Stage sizes below 1 count as 1, so neither the scales nor ToClip divide by zero. With a target
// 1920 pixels wide and a stage of 960, sx_ is 2.
UiCanvas::UiCanvas(engine::Rasterizer& rasterizer, engine::RenderTexture& target, float stageWidth,
                   float stageHeight)
    : rasterizer_(rasterizer),
      target_(target),
      stageW_(std::max(1.0f, stageWidth)),
      stageH_(std::max(1.0f, stageHeight)),
      sx_(static_cast<float>(target.Width()) / std::max(1.0f, stageWidth)),
      sy_(static_cast<float>(target.Height()) / std::max(1.0f, stageHeight)),
      material_(SharedMaterial()),
      opaqueMaterial_(OpaqueMaterial()) {
    rasterizer_.Begin(target_);
}

UiCanvas::~UiCanvas() {
    rasterizer_.End();
}

engine::Vector3 UiCanvas::ToClip(Vector2 p) const {
    // Stage y grows downwards and clip y upwards. On an 800 by 600 stage the point (200, 150)
    // becomes (-0.5, 0.5).
    return {2.0f * p.x / stageW_ - 1.0f, 1.0f - 2.0f * p.y / stageH_, 0.0f};
}

engine::Matrix4x4 UiCanvas::StageProjection() const {
    // x: 0..W to -1..1; y: 0..H (down) to 1..-1.
    return engine::Matrix4x4::Ortho(0, stageW_, stageH_, 0, -1000, 1000);
}

void UiCanvas::Submit(std::span<const VertexInput> v, std::span<const std::uint32_t> idx,
                      const engine::Texture* texture, UiBlendMode blend) {
    engine::DrawParams params;
    // Only Off takes the opaque material; other blend modes use the alpha one.
    params.material = blend == UiBlendMode::Off ? opaqueMaterial_.get() : material_.get();
    params.mainTexture = texture;
    rasterizer_.Draw(v, idx, params);
    // Tells DrawTextLine that shapes are waiting and must reach the target before its glyphs.
    pendingShapes_ = true;
    ++draws_;
}

void UiCanvas::DrawQuad(const UiMatrix& m, const UiRect& rect, const UiTexture* texture,
                        const Color& tint, UiBlendMode blend) {
    DrawQuad(m, rect, texture,
             texture ? texture->CornerUVs()
                     : std::array<Vector2, 4>{Vector2{0, 1}, Vector2{1, 1}, Vector2{1, 0},
                                              Vector2{0, 0}},
             tint, blend);
}

void UiCanvas::DrawQuad(const UiMatrix& m, const UiRect& rect, const UiTexture* texture,
                        std::array<Vector2, 4> uv, const Color& tint, UiBlendMode blend) {
    if (rect.width <= 0 || rect.height <= 0 || tint.a <= 0) return;
    std::array<Vector2, 4> pos{m.Apply({rect.x, rect.y}), m.Apply({rect.x + rect.width, rect.y}),
                               m.Apply({rect.x + rect.width, rect.y + rect.height}),
                               m.Apply({rect.x, rect.y + rect.height})};
    if (!clips_.empty() && m.AxisAligned()) {
        // Cut the quad to the clip, moving the UVs with the edges.
        const UiRect& c = clips_.back();
        // pos[0] and pos[2] are opposite corners, so taking minimum and maximum also works for a
        // mirrored quad.
        float x0 = std::min(pos[0].x, pos[2].x), x1 = std::max(pos[0].x, pos[2].x);
        float y0 = std::min(pos[0].y, pos[2].y), y1 = std::max(pos[0].y, pos[2].y);
        const float cx0 = std::max(x0, c.x), cx1 = std::min(x1, c.x + c.width);
        const float cy0 = std::max(y0, c.y), cy1 = std::min(y1, c.y + c.height);
        // A quad that the transform squashed to no width or height leaves here as well, which
        // keeps the divisions below from dividing by zero.
        if (cx0 >= cx1 || cy0 >= cy1) return;
        auto lerp = [](Vector2 a, Vector2 b, float t) {
            return Vector2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        };
        // Fractions of the quad kept, in its own left-right and top-bottom directions.
        const bool flipX = pos[0].x > pos[2].x, flipY = pos[0].y > pos[2].y;
        float l = (cx0 - x0) / (x1 - x0), r = (cx1 - x0) / (x1 - x0);
        float t = (cy0 - y0) / (y1 - y0), b = (cy1 - y0) / (y1 - y0);
        // A quad from 0 to 100 cut at 25 has l = 0.25 and r = 1. If it is mirrored, its own left
        // edge lies at 100, so the kept part becomes 0 to 0.75.
        if (flipX) std::tie(l, r) = std::pair{1 - r, 1 - l};
        if (flipY) std::tie(t, b) = std::pair{1 - b, 1 - t};
        // Corners run top-left, top-right, bottom-right, bottom-left, so the bottom edge goes from
        // index 3 to index 2.
        auto at = [&](float fx, float fy) {
            return lerp(lerp(uv[0], uv[1], fx), lerp(uv[3], uv[2], fx), fy);
        };
        auto posAt = [&](float fx, float fy) {
            return lerp(lerp(pos[0], pos[1], fx), lerp(pos[3], pos[2], fx), fy);
        };
        std::array<Vector2, 4> nuv{at(l, t), at(r, t), at(r, b), at(l, b)};
        std::array<Vector2, 4> npos{posAt(l, t), posAt(r, t), posAt(r, b), posAt(l, b)};
        uv = nuv;
        pos = npos;
    }
    verts_.clear();
    for (int i = 0; i < 4; ++i) {
        VertexInput v;
        v.position = ToClip(pos[i]);
        v.uv = uv[i];
        v.color = tint;
        verts_.push_back(v);
    }
    static constexpr std::uint32_t kIdx[] = {0, 1, 2, 0, 2, 3};
    Submit(verts_, kIdx, texture ? texture->Native().get() : nullptr, blend);
}

void UiCanvas::DrawPolygon(const UiMatrix& m, std::span<const Vector2> points, const Color& color) {
    if (points.size() < 3 || color.a <= 0) return;
    verts_.clear();
    idx_.clear();
    for (const auto& p : points) {
        VertexInput v;
        v.position = ToClip(m.Apply(p));
        v.color = color;
        verts_.push_back(v);
    }
    // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4.
    for (std::uint32_t i = 1; i + 1 < points.size(); ++i) {
        idx_.push_back(0);
        idx_.push_back(i);
        idx_.push_back(i + 1);
    }
    Submit(verts_, idx_, nullptr);
}

void UiCanvas::DrawTextLine(const UiMatrix& m, Vector2 pen, std::u32string_view text,
                            engine::Font& font, int fontSize, const Color& color) {
    if (text.empty() || color.a <= 0) return;
    // Glyphs go into the pixels at once, so shapes submitted earlier must be rasterized first or
    // they would end up over the text. A run of text lines needs just one flush.
    if (pendingShapes_) {
        rasterizer_.Flush();
        pendingShapes_ = false;
    }
    const Vector2 p = m.Apply(pen);
    // Size 20 under a transform scale of 1.5 and an sy_ of 2 gives 60 target pixels; the result is
    // never below 1.
    const int size = std::max(1, static_cast<int>(std::lround(fontSize * m.Scale() * sy_)));
    engine::ScreenRect clip{0, 0, target_.Width(), target_.Height()};
    if (!clips_.empty()) {
        const UiRect& c = clips_.back();
        // The clip is rounded outwards to whole pixels: edges at 10.4 and 20.2 become 10 and 21.
        const int x0 = static_cast<int>(std::floor(c.x * sx_));
        const int y0 = static_cast<int>(std::floor(c.y * sy_));
        const int x1 = static_cast<int>(std::ceil((c.x + c.width) * sx_));
        const int y1 = static_cast<int>(std::ceil((c.y + c.height) * sy_));
        clip = clip.Intersect({x0, y0, x1 - x0, y1 - y0});
    }
    engine::DrawTextLine(target_.ColorBuffer(), static_cast<int>(std::lround(p.x * sx_)),
                         static_cast<int>(std::lround(p.y * sy_)), text, font, size, color, clip);
    ++draws_;
}

void UiCanvas::PushClip(const UiMatrix& m, const UiRect& r) {
    const Vector2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.width, r.y}),
                          m.Apply({r.x + r.width, r.y + r.height}), m.Apply({r.x, r.y + r.height})};
    // A rotated rectangle clips to the upright box around its four corners.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    UiRect box{x0, y0, x1 - x0, y1 - y0};
    // Cutting by the entry below makes the top entry stand for the whole stack, so drawing reads
    // only back().
    if (!clips_.empty()) box = box.Intersect(clips_.back());
    clips_.push_back(box);
}

void UiCanvas::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
}

}  // namespace corvanta::platform::ui
