#include "platform/engine/render/RenderComponents.h"

#include <algorithm>

#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::platform::engine {
namespace {

std::vector<std::string>& Layers() {
    static std::vector<std::string> layers{"Default"};
    return layers;
}

}  // namespace

void SortingLayers::Set(std::vector<std::string> names) {
    if (std::find(names.begin(), names.end(), "Default") == names.end())
        names.insert(names.begin(), "Default");
    Layers() = std::move(names);
}

const std::vector<std::string>& SortingLayers::Names() {
    return Layers();
}

int SortingLayers::Index(std::string_view name) {
    const auto& layers = Layers();
    auto it = std::find(layers.begin(), layers.end(), name);
    if (it == layers.end()) it = std::find(layers.begin(), layers.end(), "Default");
    return static_cast<int>(it - layers.begin());
}

void RenderComponent::DeclareFields(FieldList<RenderComponent>& fields) {
    fields.Add("sortingLayerName", &RenderComponent::sortingLayerName_)
        .Add("sortingOrder", &RenderComponent::sortingOrder_);
}

void RenderComponent::SetMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty())
        materials_.push_back(std::move(material));
    else
        materials_.front() = std::move(material);
}

SpriteRenderer::SpriteRenderer() {
    // Each renderer has its own, so fades and queue changes on one leave the others alone.
    auto m = std::make_shared<Material>(Shader::Find("Sprites/Default"));
    m->SetName("Sprites-Default");
    materials_.push_back(std::move(m));
}

void SpriteRenderer::DeclareFields(FieldList<SpriteRenderer>& fields) {
    fields.Add("sprite", &SpriteRenderer::spriteField_)
        .Add("color", &SpriteRenderer::color_)
        .Add("flipX", &SpriteRenderer::flipX_)
        .Add("flipY", &SpriteRenderer::flipY_);
}

void MeshFilter::DeclareFields(FieldList<MeshFilter>& fields) {
    fields.Add("mesh", &MeshFilter::meshField_);
}

void SpriteRenderer::OnCreate() {
    // The template holds the sprite; the renderer keeps it too, like one set in code.
    if (auto s = spriteField_.Lock(); s && s != sprite_) sprite_ = std::move(s);
}

void MeshFilter::OnCreate() {
    // The template holds the mesh; the filter keeps it too, like one set in code.
    if (auto m = meshField_.Lock(); m && m != mesh_) mesh_ = std::move(m);
}

}  // namespace corvanta::platform::engine
