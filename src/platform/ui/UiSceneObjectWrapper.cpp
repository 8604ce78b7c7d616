/*
 * Draws a scene object's sprites and meshes as part of the widget tree. SetTarget() stores the
 * object and Refresh() caches handles to its renderers; Draw() walks that cache, so a renderer
 * added later shows up only after another Refresh(). Draw() builds one world-to-stage matrix from
 * the widget's matrix, stamps the widget's rectangle into the stencil when clipping, then turns
 * each renderer into vertices in a shared scratch buffer and rasterizes them once per material.
 */
#include "platform/ui/UiSceneObjectWrapper.h"

#include "platform/engine/render/Renderer.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/scene/Transform.h"
#include "platform/ui/UiCanvas.h"

namespace corvanta::platform::ui {

using engine::CompareFunction;
using engine::Matrix4x4;
using engine::StencilOp;

namespace {

// Depth is neither tested nor written, so later draws cover earlier ones, as tree order needs.
// Culling is off because turning y downwards mirrors the winding of the triangles.
engine::RenderState BaseState() {
    engine::RenderState s;
    s.blend = engine::BlendMode::Alpha;
    s.cull = engine::CullMode::Off;
    s.depthTest = CompareFunction::Always;
    s.depthWrite = false;
    return s;
}

// Writes 1 into the stencil inside the widget's rectangle, no colour.
const engine::Shader& MaskShader() {
    static auto shader = [] {
        engine::ShaderProgram p;
        auto st = BaseState();
        st.colorWrite = false;
        st.stencil = {true, 1, 0xFF, 0xFF, CompareFunction::Always, StencilOp::Replace};
        p.passes.push_back({"", nullptr, nullptr, st});
        return engine::Shader::Register("Hidden/UI/StencilMask", std::move(p));
    }();
    return *shader;
}

// Main texture x colour x vertex colour where the stencil holds 1.
const engine::Shader& ClippedShader() {
    static auto shader = [] {
        engine::ShaderProgram p;
        auto st = BaseState();
        // The zero write mask leaves the stencil as the mask pass made it, so overlapping
        // renderers are all tested against the same rectangle.
        st.stencil = {true, 1, 0xFF, 0, CompareFunction::Equal};
        p.passes.push_back({"", nullptr, nullptr, st});
        return engine::Shader::Register("Hidden/UI/StencilClipped", std::move(p));
    }();
    return *shader;
}

}  // namespace

void UiSceneObjectWrapper::SetTarget(engine::SceneObject* object) {
    target_ = object;
    Refresh();
}

void UiSceneObjectWrapper::Refresh() {
    // Cleared before the target is checked, so a null target leaves no old renderers behind.
    renderers_.clear();
    engine::SceneObject* o = target_.Get();
    if (!o) return;
    engine::SceneObject* roots[] = {o};
    for (auto* r : engine::Renderer::Collect(roots)) renderers_.emplace_back(r);
}

void UiSceneObjectWrapper::Draw(UiCanvas& canvas, const UiMatrix& m, float alpha) {
    if (!target_.Get() || !target_->ActiveInHierarchy()) return;
    // World to stage: the widget's centre is the origin, y turned downwards.
    const float s = unitScale, cx = Width() * 0.5f, cy = Height() * 0.5f;
    // With an untransformed 200 x 100 widget and unitScale 100, world (0, 0) lands on (100, 50),
    // the centre, and world (1, 0.5) on (1 * 100 + 100, -0.5 * 100 + 50) = (200, 0), the top right
    // corner.
    Matrix4x4 toStage = Matrix4x4::Identity();
    toStage(0, 0) = m.a * s, toStage(0, 1) = -m.c * s, toStage(0, 3) = m.a * cx + m.c * cy + m.tx;
    toStage(1, 0) = m.b * s, toStage(1, 1) = -m.d * s, toStage(1, 3) = m.b * cx + m.d * cy + m.ty;
    toStage(2, 2) = 0.001f;
    engine::Rasterizer& raster = canvas.Rasterizer();
    const bool clip = stencilClip && canvas.Target().HasStencil();
    if (clip) {
        // Clears the stencil alone, to 0, and keeps the colours drawn so far; otherwise the 1s of
        // an earlier clipped wrapper would let pixels through here.
        raster.Clear(false, engine::Color::Clear(), false, 1.0f, true, 0);
        static const engine::Material mask(nullptr);
        engine::DrawParams params;
        params.material = &mask;
        params.shader = &MaskShader();
        params.projection = canvas.StageProjection();
        // The corners are already in stage space, so this draw sets no model matrix, and a rotated
        // widget gets a rotated mask.
        const engine::Vector2 c[4] = {m.Apply({0, 0}), m.Apply({Width(), 0}),
                                      m.Apply({Width(), Height()}), m.Apply({0, Height()})};
        vertices_.assign(4, {});
        for (int i = 0; i < 4; ++i) vertices_[i].position = {c[i].x, c[i].y, 0};
        static constexpr std::uint32_t kQuad[] = {0, 1, 2, 0, 2, 3};
        raster.Draw(vertices_, kQuad, params);
    }
    for (auto& h : renderers_) {
        engine::RenderComponent* r = h.Get();
        // The cache may be older than the scene, so each handle is resolved and its state checked
        // at every draw.
        if (!r || !r->IsActiveAndEnabled()) continue;
        for (const auto& material : r->Materials()) {
            if (!material) continue;
            engine::DrawParams params;
            params.material = material.get();
            params.shader = clip ? &ClippedShader() : nullptr;
            params.model = toStage * r->GetTransform()->LocalToWorldMatrix();
            params.projection = canvas.StageProjection();
            if (auto* sr = dynamic_cast<engine::SpriteRenderer*>(r)) {
                if (!sr->GetSprite()) continue;
                const engine::Sprite& sp = *sr->GetSprite();
                const float ppu = sp.PixelsPerUnit();
                const engine::Vector2 pivot = sp.PivotPixels();
                // The quad is in world units around the pivot: a 200 x 100 sprite with pivot (100,
                // 50) at 100 pixels per unit spans x -1 to 1 and y -0.5 to 0.5.
                const float x0 = -pivot.x / ppu, x1 = (sp.GetRect().width - pivot.x) / ppu;
                const float y0 = -pivot.y / ppu, y1 = (sp.GetRect().height - pivot.y) / ppu;
                const auto uv = sp.UvRect();
                engine::Color col = sr->GetColor();
                col.a *= alpha;
                vertices_.assign(
                    {{{x0, y0, 0}, {0, 0, -1}, {uv.x, uv.y}, {}, col},
                     {{x1, y0, 0}, {0, 0, -1}, {uv.x + uv.width, uv.y}, {}, col},
                     {{x1, y1, 0}, {0, 0, -1}, {uv.x + uv.width, uv.y + uv.height}, {}, col},
                     {{x0, y1, 0}, {0, 0, -1}, {uv.x, uv.y + uv.height}, {}, col}});
                static constexpr std::uint32_t kQuad[] = {0, 1, 2, 0, 2, 3};
                params.mainTexture = sp.GetTexture().get();
                raster.Draw(vertices_, kQuad, params);
                break;  // sprites draw with their first material
            }
            auto* filter = r->Owner()->GetComponent<engine::MeshFilter>();
            const auto& mesh = filter ? filter->GetMesh() : nullptr;
            // The mesh is the same for every material, so one that is missing or fails validation
            // ends the whole material loop.
            if (!mesh || !mesh->Validate().empty()) break;
            vertices_.resize(mesh->vertices.size());
            for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
                auto& v = vertices_[i];
                v.position = mesh->vertices[i];
                v.uv = mesh->uv.empty() ? engine::Vector2() : mesh->uv[i];
                v.uv2 = mesh->uv2.empty() ? v.uv : mesh->uv2[i];
                v.color = mesh->colors.empty() ? engine::Color::White() : mesh->colors[i];
                v.color.a *= alpha;
            }
            raster.Draw(vertices_, mesh->triangles, params);
        }
    }
}

}  // namespace corvanta::platform::ui
