// The components a camera draws: sprite renderers (a sprite, tint, flips), and mesh filters with
// mesh renderers (a mesh asset through materials). Both share the renderer part: materials,
// sorting layer and order within the layer. Sorting layers are named and ordered once per game.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math/Color.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Mesh.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/scene/Component.h"

namespace corvanta::platform::engine {

template <class T>
class FieldList;

// The sorting layers in drawing order; "Default" is always one of them.
class SortingLayers {
  public:
    // Replaces the list (names in drawing order); "Default" is added first when missing.
    static void Set(std::vector<std::string> names);
    static const std::vector<std::string>& Names();
    // The position of the named layer in the order; unknown names sort as "Default".
    static int Index(std::string_view name);
};

class RenderComponent : public Behaviour {
    CORVANTA_COMPONENT(RenderComponent, Behaviour)

  public:
    static void DeclareFields(FieldList<RenderComponent>& fields);

    // The first material; setting it replaces the first (or only) entry.
    std::shared_ptr<Material> GetMaterial() const {
        return materials_.empty() ? nullptr : materials_.front();
    }
    void SetMaterial(std::shared_ptr<Material> material);
    const std::vector<std::shared_ptr<Material>>& Materials() const { return materials_; }
    void SetMaterials(std::vector<std::shared_ptr<Material>> materials) {
        materials_ = std::move(materials);
    }

    const std::string& SortingLayerName() const { return sortingLayerName_; }
    void SetSortingLayerName(std::string name) { sortingLayerName_ = std::move(name); }
    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

  protected:
    std::vector<std::shared_ptr<Material>> materials_;
    std::string sortingLayerName_ = "Default";
    int sortingOrder_ = 0;
};

class SpriteRenderer final : public RenderComponent {
    CORVANTA_COMPONENT(SpriteRenderer, RenderComponent)

  public:
    static void DeclareFields(FieldList<SpriteRenderer>& fields);

    // Sprite renderers start with a material of their own of "Sprites/Default".
    SpriteRenderer();

    const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> sprite) {
        sprite_ = std::move(sprite);
        spriteField_ = sprite_;
    }
    void OnCreate() override;
    const Color& GetColor() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }
    bool FlipX() const { return flipX_; }
    void SetFlipX(bool flip) { flipX_ = flip; }
    bool FlipY() const { return flipY_; }
    void SetFlipY(bool flip) { flipY_ = flip; }

  private:
    std::shared_ptr<Sprite> sprite_;
    Handle<Sprite> spriteField_;  // "sprite" in templates and scene files
    Color color_ = Color::White();
    bool flipX_ = false;
    bool flipY_ = false;
};

class MeshFilter final : public Component {
    CORVANTA_COMPONENT(MeshFilter, Component)

  public:
    // "mesh": a mesh asset reference in templates and scene files.
    static void DeclareFields(FieldList<MeshFilter>& fields);

    const std::shared_ptr<Mesh>& GetMesh() const { return mesh_; }
    void SetMesh(std::shared_ptr<Mesh> mesh) {
        mesh_ = std::move(mesh);
        meshField_ = mesh_;
    }
    void OnCreate() override;

  private:
    std::shared_ptr<Mesh> mesh_;
    Handle<Mesh> meshField_;
};

// Draws the mesh of the MeshFilter on the same object with each of its materials.
class MeshRenderer final : public RenderComponent {
    CORVANTA_COMPONENT(MeshRenderer, RenderComponent)
};

}  // namespace corvanta::platform::engine
