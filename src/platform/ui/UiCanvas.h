// Where widgets draw: textured and coloured quads and triangle fans go through the software
// rasteriser into the target; text is composited straight into the target's pixels after the
// shapes submitted before it, so the order of the tree is kept. Clip rectangles are kept in
// stage space; quads under an axis-aligned transform are cut exactly to the clip (a rotated quad
// inside a clipping component is drawn whole), glyphs are cut per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/engine/render/Material.h"
#include "platform/engine/render/Rasterizer.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/text/Font.h"
#include "platform/ui/UiObject.h"

namespace corvanta::platform::ui {

class UiTexture;

class UiCanvas {
  public:
    // Draws into `target` through `rasterizer`; the stage's size in UI pixels maps onto the
    // whole target.
    UiCanvas(engine::Rasterizer& rasterizer, engine::RenderTexture& target, float stageWidth,
             float stageHeight);
    ~UiCanvas();
    UiCanvas(const UiCanvas&) = delete;
    UiCanvas& operator=(const UiCanvas&) = delete;

    // A rectangle of local space, textured (null: a plain colour) and tinted.
    void DrawQuad(const UiMatrix& toStage, const UiRect& rect, const UiTexture* texture,
                  const Color& tint, UiBlendMode blend = UiBlendMode::Normal);
    // The same with the corner UVs given (top-left, top-right, bottom-right, bottom-left).
    void DrawQuad(const UiMatrix& toStage, const UiRect& rect, const UiTexture* texture,
                  std::array<Vector2, 4> uv, const Color& tint,
                  UiBlendMode blend = UiBlendMode::Normal);
    // A filled polygon of local points (a fan from the first point; convex shapes).
    void DrawPolygon(const UiMatrix& toStage, std::span<const Vector2> points, const Color& color);
    // One line of text with its pen at `pen` (local space, on the baseline). The font size is
    // scaled by the transform's scale; rotation is not applied to text.
    void DrawTextLine(const UiMatrix& toStage, Vector2 pen, std::u32string_view text,
                      engine::Font& font, int fontSize, const Color& color);

    void PushClip(const UiMatrix& toStage, const UiRect& localRect);
    void PopClip();
    bool Clipped() const { return !clips_.empty(); }

    engine::Rasterizer& Rasterizer() { return rasterizer_; }
    engine::RenderTexture& Target() { return target_; }
    // Stage space to clip space (for drawing scene objects into the UI).
    engine::Matrix4x4 StageProjection() const;
    // Shapes drawn so far (quads count one, polygons one).
    std::size_t DrawCount() const { return draws_; }

  private:
    void Submit(std::span<const engine::VertexInput> v, std::span<const std::uint32_t> idx,
                const engine::Texture* texture, UiBlendMode blend = UiBlendMode::Normal);
    engine::Vector3 ToClip(Vector2 stage) const;
    engine::Rasterizer& rasterizer_;
    engine::RenderTexture& target_;
    float stageW_, stageH_, sx_, sy_;
    std::vector<UiRect> clips_;  // stage space, each already cut by the one below
    std::shared_ptr<engine::Material> material_, opaqueMaterial_;
    std::vector<engine::VertexInput> verts_;
    std::vector<std::uint32_t> idx_;
    bool pendingShapes_ = false;
    std::size_t draws_ = 0;
};

}  // namespace corvanta::platform::ui
