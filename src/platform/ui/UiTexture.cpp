/*
 * Maps a pixel region of a native texture to the UVs drawing needs, flipping y because regions
 * count from the top and UVs from the bottom. CornerUVs builds the upright corners and hands them
 * to RotateUV when the region is stored turned.
 */
#include "platform/ui/UiTexture.h"

namespace corvanta::platform::ui {

UiTexture::UiTexture(std::shared_ptr<engine::Texture> native) : native_(std::move(native)) {
    if (native_) {
        width_ = static_cast<float>(native_->Width());
        height_ = static_cast<float>(native_->Height());
    }
}

UiTexture::UiTexture(std::shared_ptr<engine::Texture> native, UiRect region, bool rotated)
    : native_(std::move(native)), rotated_(rotated) {
    // Without a native texture the divisor is 1, which avoids a null access.
    const float tw = native_ ? static_cast<float>(native_->Width()) : 1.0f;
    const float th = native_ ? static_cast<float>(native_->Height()) : 1.0f;
    // On a 256 x 256 page, a 64 x 32 region at (0, 0) gets y = 1 - 32/256 = 0.875 and height
    // 0.125.
    uvRect_ = {region.x / tw, 1.0f - (region.y + region.height) / th, region.width / tw,
               region.height / th};
    width_ = rotated ? region.height : region.width;
    height_ = rotated ? region.width : region.height;
}

std::array<Vector2, 4> UiTexture::CornerUVs() const {
    const float x0 = uvRect_.x, x1 = uvRect_.x + uvRect_.width;
    const float y0 = uvRect_.y, y1 = uvRect_.y + uvRect_.height;
    std::array<Vector2, 4> uv{Vector2{x0, y1}, Vector2{x1, y1}, Vector2{x1, y0}, Vector2{x0, y0}};
    if (rotated_) RotateUV(uv, uvRect_);
    return uv;
}

void UiTexture::RotateUV(std::array<Vector2, 4>& uv, const UiRect& r) {
    for (auto& p : uv) {
        const float s = r.width != 0 ? (p.x - r.x) / r.width : 0;
        const float t = r.height != 0 ? (p.y - r.y) / r.height : 0;
        // A quarter turn: what was the top edge of the shown picture is the region's right edge.
        p = {r.x + t * r.width, r.y + (1.0f - s) * r.height};
    }
}

}  // namespace corvanta::platform::ui
