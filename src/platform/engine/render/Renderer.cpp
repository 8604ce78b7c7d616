/*
 * Draws one camera's view: picks the renderers it may show, sorts them, feeds their triangles to
 * the rasterizer and runs the image through the hooks on the camera's object. RenderCamera sets
 * the order: pre-cull hooks, target and matrices, Draw, post-render hooks, then image hooks. Draw
 * makes one item per renderer and material, so a renderer with two materials is drawn twice, at
 * places the sort decides. vertices_ is scratch memory refilled for each item's geometry, and
 * drawn_ starts afresh with each RenderCamera call.
 */
#include "platform/engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

// One draw of one renderer with one material. The pointers are borrowed for the length of a Draw
// call.
struct Item {
    const RenderComponent* renderer;
    const Material* material;
    int queue;
    int layer;
    int order;
    float depth;  // in front of the camera, world units
    std::size_t index;
};

// Queue comes first. Up to kOpaqueQueueLimit nearer items go first, so that farther ones can fail
// the depth test, and sorting layer and order are ignored. Above it, layer and order outrank
// depth, and far items go first so that nearer ones blend over them. Depths 2 and 5 thus draw as
// 2, 5 up to the limit and, within one layer and order, as 5, 2 above it.
bool DrawsBefore(const Item& a, const Item& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.queue <= Renderer::kOpaqueQueueLimit) {
        if (a.depth != b.depth) return a.depth < b.depth;  // front to back
    } else {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        if (a.depth != b.depth) return a.depth > b.depth;  // back to front
    }
    // Ties fall back to insertion order, which gives std::sort one fixed result; otherwise equal
    // items could swap places between frames.
    return a.index < b.index;
}

const Material& ErrorMaterial() {
    static const Material m(Shader::Error());
    return m;
}

// The components on the camera's object that receive its hooks.
std::vector<Component*> Hooks(const Camera& camera) {
    std::vector<Component*> out;
    if (!camera.Owner()) return out;
    for (const auto& c : camera.Owner()->Components()) {
        Component* p = c.get();
        if (p == &camera || dynamic_cast<Transform*>(p) || dynamic_cast<Camera*>(p)) continue;
        if (dynamic_cast<RenderComponent*>(p) || dynamic_cast<MeshFilter*>(p)) continue;
        if (p->IsActiveAndEnabled()) out.push_back(p);
    }
    return out;
}

// Rounds the edges, not the size, so neighbouring viewports meet without gap or overlap: x 0 with
// width 100.5 ends at 101, and one starting at 100.5 begins at 101.
PixelRect ToPixels(const Rect& r) {
    const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    const int x1 = static_cast<int>(std::lround(r.x + r.width));
    const int y1 = static_cast<int>(std::lround(r.y + r.height));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Copies a rect of pixels between two colour buffers of possibly different sizes.
void CopyRect(const RenderTexture& from, int fx, int fy, RenderTexture& to, int tx, int ty, int w,
              int h) {
    const Image& a = from.ColorBuffer();
    Image& b = to.ColorBuffer();
    for (int j = 0; j < h; ++j) {
        const int sy = fy + j, dy = ty + j;
        if (sy < 0 || sy >= a.height || dy < 0 || dy >= b.height) continue;
        for (int i = 0; i < w; ++i) {
            const int sx = fx + i, dx = tx + i;
            if (sx < 0 || sx >= a.width || dx < 0 || dx >= b.width) continue;
            const std::uint8_t* s =
                a.pixels.data() + (static_cast<std::size_t>(a.height - 1 - sy) * a.width + sx) * 4;
            std::uint8_t* d =
                b.pixels.data() + (static_cast<std::size_t>(b.height - 1 - dy) * b.width + dx) * 4;
            std::copy(s, s + 4, d);
        }
    }
}

std::shared_ptr<RenderTexture> TargetOf(const Camera& camera) {
    return camera.TargetTexture() ? camera.TargetTexture() : Graphics::Screen();
}

}  // namespace

std::vector<RenderComponent*> Renderer::Collect(std::span<SceneObject* const> roots) {
    std::vector<RenderComponent*> out;
    for (SceneObject* root : roots)
        if (root)
            for (RenderComponent* r : root->GetComponentsInChildren<RenderComponent>())
                out.push_back(r);
    return out;
}

bool Renderer::RenderCamera(Camera& camera, std::span<RenderComponent* const> renderers) {
    drawn_.clear();
    if (!camera.IsActiveAndEnabled()) return false;
    const std::vector<Component*> hooks = Hooks(camera);
    // Runs before the target and matrices are read, so a hook can still move the camera or change
    // its target for this image.
    for (Component* c : hooks) c->OnPreCull();
    auto target = TargetOf(camera);
    if (!target) {
        static bool reported = false;
        if (!reported)
            Log::Error("Camera " + camera.Owner()->Name() + " has no target to draw into");
        reported = true;
        return false;
    }
    if (!target->Usable("camera target")) return false;
    const Matrix4x4 view = camera.WorldToCameraMatrix();
    const Matrix4x4 projection = camera.ProjectionMatrix();
    const PixelRect vp = ToPixels(camera.PixelRect());
    if (vp.width <= 0 || vp.height <= 0) return false;

    if (rasterizer_.Begin(*target, vp)) Draw(camera, *target, view, projection, renderers);
    if (hooks.empty()) return true;
    for (Component* c : hooks) c->OnPostRender();

    // The image hooks get the camera's image and write the camera's target as it is after the
    // post-render hooks: when that is another texture the image goes there (scaled), otherwise
    // a copy of the image is the source and the viewport is written in place.
    auto final = TargetOf(camera);
    if (!final || !final->Usable("camera target")) return true;
    const bool wholeTarget =
        vp.x == 0 && vp.y == 0 && vp.width == target->Width() && vp.height == target->Height();
    std::vector<std::shared_ptr<RenderTexture>> scratch;
    auto temporary = [&](int depth) {
        scratch.push_back(RenderTexture::GetTemporary(vp.width, vp.height, depth));
        return scratch.back();
    };
    std::shared_ptr<RenderTexture> source = target;
    // A copy is needed when the last hook would otherwise read and write the same texture, or when
    // the viewport is just part of the target, since hooks take whole textures.
    if (final == target || !wholeTarget) {
        source = temporary(0);
        CopyRect(*target, vp.x, vp.y, *source, 0, 0, vp.width, vp.height);
    }
    std::shared_ptr<RenderTexture> into = final;
    // Copied back to the viewport after the last hook, since a hook given final itself would treat
    // all of it as its output.
    if (final == target && !wholeTarget) into = temporary(0);
    // Each hook's output is the next one's source. With three hooks and a viewport filling an
    // unchanged target, the copy goes to A, A to B, and B to the target.
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        auto dst = i + 1 == hooks.size() ? into : temporary(0);
        // Blit carries the image on when a hook returns false, so the next one still has a source.
        if (!hooks[i]->OnRenderImage(*source, *dst)) Graphics::Blit(source, dst.get());
        source = dst;
    }
    if (into != final) CopyRect(*into, 0, 0, *final, vp.x, vp.y, vp.width, vp.height);
    // Comes last, because the copy above may still read one of these textures.
    for (auto& t : scratch) RenderTexture::ReleaseTemporary(t);
    return true;
}

void Renderer::Draw(Camera& camera, RenderTexture&, const Matrix4x4& view,
                    const Matrix4x4& projection, std::span<RenderComponent* const> renderers) {
    switch (camera.ClearFlags()) {
        case CameraClearFlags::Color:
            rasterizer_.Clear(true, camera.BackgroundColor(), true, 1.0f, true, 0);
            break;
        // Keeps the colours already there but resets depth, so what earlier cameras drew cannot
        // hide this camera's objects.
        case CameraClearFlags::Depth:
            rasterizer_.Clear(false, Color(), true, 1.0f, true, 0);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    std::vector<Item> items;
    const int mask = camera.CullingMask();
    for (std::size_t i = 0; i < renderers.size(); ++i) {
        const RenderComponent* r = renderers[i];
        if (!r || !r->IsActiveAndEnabled() || !r->Owner()) continue;
        const int layer = r->Owner()->Layer();
        // The range test comes first because shifting by a negative count or by 32 or more is
        // undefined. A mask of 5 (binary 101) lets layers 0 and 2 through.
        if (layer < 0 || layer > 31 || !((static_cast<unsigned>(mask) >> layer) & 1u)) continue;
        if (auto* s = dynamic_cast<const SpriteRenderer*>(r); s && !s->GetSprite()) continue;
        if (dynamic_cast<const MeshRenderer*>(r)) {
            auto* filter = r->Owner()->GetComponent<MeshFilter>();
            if (!filter || !filter->GetMesh()) continue;
        }
        if (auto* ps = dynamic_cast<const ParticleSystemRenderer*>(r); ps && !ps->HasParticles())
            continue;
        // The camera looks along negative z in view space, so the items store -p.z: z -10 gives
        // depth 10. Distance is taken at the object's position, not its nearest point.
        const Vector3 p = view.MultiplyPoint3x4(r->GetTransform()->Position());
        const int sortLayer = SortingLayers::Index(r->SortingLayerName());
        auto add = [&](const Material* m) {
            items.push_back(
                Item{r, m, m->RenderQueue(), sortLayer, r->SortingOrder(), -p.z, items.size()});
        };
        // A renderer without materials, or with an empty slot, is drawn with the error material
        // instead of vanishing.
        if (r->Materials().empty()) add(&ErrorMaterial());
        for (const auto& m : r->Materials()) add(m ? m.get() : &ErrorMaterial());
    }
    std::sort(items.begin(), items.end(), DrawsBefore);
    for (const Item& item : items) {
        drawn_.push_back(item.renderer);
        const Material& m = *item.material;
        const Shader* shader = m.GetShader() ? m.GetShader().get() : Shader::Error().get();
        DrawParams params;
        params.material = &m;
        params.shader = shader;
        params.model = item.renderer->GetTransform()->LocalToWorldMatrix();
        params.view = view;
        params.projection = projection;
        std::vector<std::uint32_t> indices;
        if (auto* ps = dynamic_cast<const ParticleSystemRenderer*>(item.renderer)) {
            // Built in world space, facing this camera.
            if (!ps->BuildGeometry(view, vertices_, indices)) continue;
            params.model = Matrix4x4::Identity();
            for (int p = 0; p < shader->PassCount(); ++p) {
                params.pass = p;
                rasterizer_.Draw(vertices_, indices, params);
            }
            continue;
        }
        if (auto* s = dynamic_cast<const SpriteRenderer*>(item.renderer)) {
            const Sprite& sprite = *s->GetSprite();
            const Vector2 size(sprite.GetRect().width, sprite.GetRect().height);
            const Vector2 pivot = sprite.PivotPixels();
            const float ppu = sprite.PixelsPerUnit();
            // Corners in local units, measured from the pivot: 100x50 pixels with pivot (50, 0) at
            // 100 pixels per unit span x -0.5 to 0.5 and y 0 to 0.5.
            float x0 = -pivot.x / ppu, x1 = (size.x - pivot.x) / ppu;
            float y0 = -pivot.y / ppu, y1 = (size.y - pivot.y) / ppu;
            if (s->FlipX()) std::swap(x0, x1), x0 = -x0, x1 = -x1;
            if (s->FlipY()) std::swap(y0, y1), y0 = -y0, y1 = -y1;
            const Rect uv = sprite.UvRect();
            const Color c = s->GetColor();
            vertices_.assign({{{x0, y0, 0}, {0, 0, -1}, {uv.x, uv.y}, {}, c},
                              {{x1, y0, 0}, {0, 0, -1}, {uv.x + uv.width, uv.y}, {}, c},
                              {{x1, y1, 0}, {0, 0, -1}, {uv.x + uv.width, uv.y + uv.height}, {}, c},
                              {{x0, y1, 0}, {0, 0, -1}, {uv.x, uv.y + uv.height}, {}, c}});
            indices = {0, 1, 2, 0, 2, 3};
            params.mainTexture = sprite.GetTexture().get();
            for (int p = 0; p < shader->PassCount(); ++p) {
                params.pass = p;
                rasterizer_.Draw(vertices_, indices, params);
            }
            continue;
        }
        const Mesh& mesh = *item.renderer->Owner()->GetComponent<MeshFilter>()->GetMesh();
        if (std::string why = mesh.Validate(); !why.empty()) {
            static std::set<std::string> reported;
            // insert reports true just the first time, so a mesh logs once per problem rather than
            // each frame.
            if (reported.insert(mesh.Name() + why).second)
                Log::Error("Mesh " + mesh.Name() + " is not drawn: " + why);
            continue;
        }
        vertices_.resize(mesh.vertices.size());
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            VertexInput& v = vertices_[i];
            v.position = mesh.vertices[i];
            v.normal = mesh.normals.empty() ? Vector3(0, 0, -1) : mesh.normals[i];
            v.uv = mesh.uv.empty() ? Vector2() : mesh.uv[i];
            // Falls back to the first uv set, so v.uv must be assigned before this line.
            v.uv2 = mesh.uv2.empty() ? v.uv : mesh.uv2[i];
            v.color = mesh.colors.empty() ? Color::White() : mesh.colors[i];
        }
        for (int p = 0; p < shader->PassCount(); ++p) {
            params.pass = p;
            rasterizer_.Draw(vertices_, mesh.triangles, params);
        }
    }
    // Closes the rasterizer_.Begin made in RenderCamera. The loop above leaves an item with
    // continue, not return, so that this is still reached.
    rasterizer_.End();
}

}  // namespace corvanta::platform::engine
