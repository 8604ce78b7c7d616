// Corvanta.Renderer (the base of sprite and mesh renderers), Corvanta.SpriteRenderer,
// Corvanta.MeshFilter and Corvanta.MeshRenderer.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/render/Material.h"
#include "platform/engine/render/Mesh.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/Sprite.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Material;
using engine::Mesh;
using engine::MeshFilter;
using engine::MeshRenderer;
using engine::RenderComponent;
using engine::Sprite;
using engine::SpriteRenderer;

// Publishes the renderer components and, in a second function, the Mesh they draw. The properties
// are thin pairs over the engine's getters and setters, and materials, sprites and meshes travel
// as shared_ptr, so a script and a component can hold the same object. Changing such an object
// through one holder is therefore seen by the others.
void RegisterLua_Renderer(LuaModule& m) {
    m.Class<RenderComponent, engine::Behaviour>("Renderer")
        // The renderer's own material: the same object as sharedMaterial (materials are not
        // copied on access).
        .Property(
            "material", [](const RenderComponent& r) { return r.GetMaterial(); },
            [](RenderComponent& r, std::shared_ptr<Material> mat) {
                // The pointer arrives by value and is moved on, which hands over the script call's
                // share without another reference count change.
                r.SetMaterial(std::move(mat));
            })
        .Property(
            "sharedMaterial", [](const RenderComponent& r) { return r.GetMaterial(); },
            [](RenderComponent& r, std::shared_ptr<Material> mat) {
                r.SetMaterial(std::move(mat));
            })
        .Property(
            "materials", [](const RenderComponent& r) { return r.Materials(); },
            [](RenderComponent& r, std::vector<std::shared_ptr<Material>> mats) {
                // Replaces the whole list; there is no property for a single slot.
                r.SetMaterials(std::move(mats));
            })
        .Property(
            "sortingLayerName", [](const RenderComponent& r) { return r.SortingLayerName(); },
            [](RenderComponent& r, std::string name) { r.SetSortingLayerName(std::move(name)); })
        .Property("sortingOrder", &RenderComponent::SortingOrder,
                  &RenderComponent::SetSortingOrder);
    m.Class<SpriteRenderer, RenderComponent>("SpriteRenderer")
        .Property(
            "sprite", [](const SpriteRenderer& r) { return r.GetSprite(); },
            [](SpriteRenderer& r, std::shared_ptr<Sprite> s) { r.SetSprite(std::move(s)); })
        .Property("color", &SpriteRenderer::GetColor, &SpriteRenderer::SetColor)
        .Property("flipX", &SpriteRenderer::FlipX, &SpriteRenderer::SetFlipX)
        .Property("flipY", &SpriteRenderer::FlipY, &SpriteRenderer::SetFlipY);
    // mesh and sharedMesh are two names for one pointer, as with the materials above: reading mesh
    // makes no private copy.
    m.Class<MeshFilter, engine::Component>("MeshFilter")
        .Property(
            "mesh", [](const MeshFilter& f) { return f.GetMesh(); },
            [](MeshFilter& f, std::shared_ptr<Mesh> mesh) { f.SetMesh(std::move(mesh)); })
        .Property(
            "sharedMesh", [](const MeshFilter& f) { return f.GetMesh(); },
            [](MeshFilter& f, std::shared_ptr<Mesh> mesh) { f.SetMesh(std::move(mesh)); });
    // Adds no members of its own, but gives scripts the type, with everything inherited from
    // Renderer.
    m.Class<MeshRenderer, RenderComponent>("MeshRenderer");
}

void RegisterLua_Mesh(LuaModule& m) {
    // The arrays are bound as plain fields, so assigning one runs no check against the others.
    // While a script is filling them, triangles may refer to vertices that are not there yet, so
    // Validate belongs after the last assignment. vertexCount is computed from vertices at each
    // read and cannot go stale.
    m.Class<Mesh, engine::Asset>("Mesh")
        .Static("New", [] { return ScriptOwned<Mesh>{std::make_shared<Mesh>()}; })
        // The built-in unit quad and cube (shared: copy before changing them).
        .Static("Quad", [] { return Mesh::Quad(); })
        .Static("Cube", [] { return Mesh::Cube(); })
        .Field("vertices", &Mesh::vertices)
        .Field("normals", &Mesh::normals)
        .Field("uv", &Mesh::uv)
        .Field("uv2", &Mesh::uv2)
        .Field("colors", &Mesh::colors)
        .Field("triangles", &Mesh::triangles)
        .Property("vertexCount",
                  [](const Mesh& mesh) { return static_cast<int>(mesh.vertices.size()); })
        // "" when the mesh can be drawn, else why not.
        .Method("Validate", &Mesh::Validate);
}

}  // namespace corvanta::platform::lua::engine_wrap
