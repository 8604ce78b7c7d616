// The toolkit's texture wrapper: a region of a native texture (an atlas page, a loaded picture,
// a render texture) with its UV rectangle, whether the region is stored turned by 90 degrees in
// its atlas, and a reference count that loaders and packages use to free external textures.
#pragma once

#include <array>
#include <memory>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/render/Texture.h"
#include "platform/ui/UiObject.h"

namespace corvanta::platform::ui {

class UiTexture {
  public:
    // The whole texture.
    explicit UiTexture(std::shared_ptr<engine::Texture> native);
    // `region` in pixels of the native texture, origin top-left. A rotated region is stored
    // turned clockwise: its width on screen is the region's height.
    UiTexture(std::shared_ptr<engine::Texture> native, UiRect region, bool rotated = false);

    const std::shared_ptr<engine::Texture>& Native() const { return native_; }
    // In texture coordinates (0..1, origin bottom-left).
    const UiRect& UvRect() const { return uvRect_; }
    bool Rotated() const { return rotated_; }
    // The picture's size as shown (the region's, swapped when rotated).
    float Width() const { return width_; }
    float Height() const { return height_; }

    // The UVs of the four corners top-left, top-right, bottom-right, bottom-left as drawn.
    std::array<Vector2, 4> CornerUVs() const;

    int RefCount() const { return refCount_; }
    void AddRef() { ++refCount_; }
    // Answers the count after the release (never below 0).
    int Release() { return refCount_ > 0 ? --refCount_ : 0; }

    // Turns four UVs by 90 degrees inside `baseUvRect`, for regions stored rotated.
    static void RotateUV(std::array<Vector2, 4>& uv, const UiRect& baseUvRect);

  private:
    std::shared_ptr<engine::Texture> native_;
    UiRect uvRect_{0, 0, 1, 1};
    bool rotated_ = false;
    float width_ = 0, height_ = 0;
    int refCount_ = 0;
};

using UiTexturePtr = std::shared_ptr<UiTexture>;

}  // namespace corvanta::platform::ui
