// A sprite: a named region of a texture with a pivot, drawn by sprite renderers and UI images.
// Several sprites may share one texture (a sprite sheet); bundles declare them in the texture
// entry's settings and load them as sub-assets of the texture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/render/Texture2D.h"

namespace corvanta::platform::engine {

class Sprite final : public Asset {
  public:
    static constexpr const char* kTypeName = "Sprite";
    const char* TypeName() const override { return kTypeName; }

    // `rect` is in texels of `texture` (origin bottom-left); `pivot` is normalised within the
    // rect ((0.5, 0.5) is its centre). Null when the texture is missing or the rect does not lie
    // inside it.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                          const Vector2& pivot = Vector2(0.5f, 0.5f),
                                          float pixelsPerUnit = 100.0f, std::string name = {});

    // The sprites a texture entry's settings declare: "sprite" (the whole texture, named after
    // it) and "sprites" (named regions). Bad entries are skipped with a reason in `errors`.
    static std::vector<std::shared_ptr<Sprite>> FromSettings(
        const std::shared_ptr<Texture2D>& texture, const nlohmann::json& settings,
        std::vector<std::string>* errors = nullptr);
    // The names those settings declare, without building anything.
    static std::vector<std::string> DeclaredNames(const std::string& textureName,
                                                  const nlohmann::json& settings);

    const std::shared_ptr<Texture2D>& GetTexture() const { return texture_; }
    const Rect& GetRect() const { return rect_; }
    // Normalised pivot; PivotPixels() is the same in texels from the rect's corner.
    const Vector2& Pivot() const { return pivot_; }
    Vector2 PivotPixels() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    float PixelsPerUnit() const { return pixelsPerUnit_; }
    // Size in world units.
    Vector2 Size() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }
    // The rect in normalised texture coordinates.
    Rect UvRect() const;
    // A texel of the region, (0, 0) being the rect's bottom-left corner.
    Color GetPixel(int x, int y) const;

  private:
    std::shared_ptr<Texture2D> texture_;  // a sprite keeps its texture alive
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_ = 100.0f;
};

}  // namespace corvanta::platform::engine
