/*
 * Drag positions become stamps on a paint layer, Draw cuts the stamped texels out of the picture,
 * and the end of a drag reports the share removed. InitMark has to run first: it finds the child
 * "icon" and wires a swipe gesture whose begin, move and end lead to OnBegin, Paint and OnEnd. The
 * layer itself is built by InitData at the first drag that finds a picture loaded. Paint, percent
 * and Draw share that layer, and both readers take a texel as painted when its red channel is not
 * zero.
 */
#include "ui_widgets/ExDrawImage.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/render/Graphics.h"
#include "platform/engine/system/Log.h"
#include "platform/ui/UiCanvas.h"
#include "scripting/Util.h"

namespace corvanta {

namespace eng = platform::engine;
namespace ui = platform::ui;
using eng::Log;

std::function<void(const std::string&)> ExDrawImage::playSound;

ExDrawImage::~ExDrawImage() {
    ReleaseLayer();
}

// Drops the fraction and clamps to 0..maxValue, so the result can serve as a texel bound. With
// maxValue 8, 3.9 gives 3, -2 gives 0 and 9.5 gives 8. The negated comparison also sends NaN to 0.
int ExDrawImage::getValue(float value, int maxValue) {
    const float t = std::trunc(value);
    if (!(t > 0.0f)) return 0;
    return t >= static_cast<float>(maxValue) ? maxValue : static_cast<int>(t);
}

void ExDrawImage::InitMark(float finishValue, std::string sound, Callback cb,
                           std::shared_ptr<eng::Material> mat) {
    // Set up again, the card starts over: the picture is measured afresh at the next drag (its
    // opaque count restarts from 0, so the old layer's count must not stay behind).
    ReleaseLayer();
    orgTexture.reset();
    hasFinish = false;
    allPic = 0;
    // OnEnd asks for a share strictly above this value and a share cannot pass 1, so a threshold
    // of 1 could not be reached. Capped at 0.99, a fully painted picture still finishes.
    finishPer = finishValue > 0.99f ? 0.99f : finishValue;
    soundValue = std::move(sound);
    func = std::move(cb);
    auto* icon = dynamic_cast<ui::UiLoader*>(GetChild("icon"));
    if (!icon) {
        imageIcon = nullptr;
        Log::Error("ExDrawImage: no loader named \"icon\" under \"" + name +
                   "\"; nothing to paint");
        return;
    }
    imageIcon = icon;
    // Shares ownership of the loader, so the raw pointer in imageIcon stays valid even if the icon
    // leaves the child list.
    iconRef_ = std::static_pointer_cast<ui::UiLoader>(icon->shared_from_this());
    _paintBrushMat = mat ? std::move(mat)
                         : std::dynamic_pointer_cast<eng::Material>(Util::LoadAsset(
                               eng::Material::kTypeName, kBrushResource, false, false));
    if (!_paintBrushMat)
        Log::Error(std::string("ExDrawImage: the brush material \"") + kBrushResource +
                   "\" is missing; drags will not paint");
    if (gesture) gesture->Dispose();
    gesture = std::make_unique<ui::UiSwipeGesture>(*this);
    gesture->onBegin = [this](const ui::UiSwipeGesture&) { OnBegin(); };
    gesture->onMove = [this](const ui::UiSwipeGesture& g) { Paint(GlobalToLocal(g.position)); };
    gesture->onEnd = [this](const ui::UiSwipeGesture&) { OnEnd(); };
}

// Builds the layer and counts the picture's opaque pixels. On every early return orgTexture is
// left null, which makes OnBegin try again at the next drag, for example once the loader has its
// picture.
void ExDrawImage::InitData() {
    if (!imageIcon || !imageIcon->Texture()) return;
    const ui::UiTexturePtr& shown = imageIcon->Texture();
    orgTexture = std::dynamic_pointer_cast<eng::Texture2D>(shown->Native());
    if (!orgTexture) return;
    const ui::UiRect& u = shown->UvRect();
    const int tw = orgTexture->Width(), th = orgTexture->Height();
    // The picture may be only a region of a larger texture, so the layer takes the region's size.
    // For a 256 x 256 texture with UV {0.5, 0.25, 0.25, 0.5} the layer is 64 x 128, and the bounds
    // below become left 128, right 192, top 64, bottom 192.
    const int w = static_cast<int>(u.width * static_cast<float>(tw));
    const int h = static_cast<int>(u.height * static_cast<float>(th));
    _renderTexture = eng::RenderTexture::GetTemporary(w, h, 24);
    if (!_renderTexture) {
        Log::Error("ExDrawImage: no paint layer of " + std::to_string(w) + " x " +
                   std::to_string(h) + " for \"" + name + "\"");
        orgTexture.reset();
        return;
    }
    // A pooled texture keeps what its last user drew: start from an empty layer, or the share
    // would count someone else's paint.
    _renderTexture->Clear(true, eng::Color(0, 0, 0, 0), true);
    texture = std::make_shared<eng::Texture2D>(w, h, eng::TextureFormat::RGB24);
    mask_ = std::make_shared<ui::UiImage>();
    mask_->SetTexture(std::make_shared<ui::UiTexture>(_renderTexture));
    mask_->SetTouchable(false);
    orgTextureLeft = getValue(static_cast<float>(tw) * u.x, tw);
    orgTextureRight = getValue(static_cast<float>(tw) * (u.x + u.width), tw);
    orgTextureTop = getValue(static_cast<float>(th) * u.y, th);
    orgTextureBottom = getValue(static_cast<float>(th) * (u.y + u.height), th);
    for (int y = orgTextureTop; y < orgTextureBottom; ++y)
        for (int x = orgTextureLeft; x < orgTextureRight; ++x)
            if (orgTexture->GetPixel32(x, y).a > 0) ++allPic;
}

void ExDrawImage::OnBegin() {
    if (!orgTexture) InitData();
    // Sound names of five characters or fewer play nothing.
    if (soundValue.size() > 5 && playSound) playSound(soundValue);
    if (gesture) gesture->position = GlobalToLocal(gesture->position);
}

void ExDrawImage::Paint(eng::Vector2 point) {
    if (!_paintBrushMat || !_renderTexture) return;
    const float w = static_cast<float>(_renderTexture->Width());
    const float h = static_cast<float>(_renderTexture->Height());
    // The point is compared with the layer's size in texels, so one local unit stands for one
    // texel. Points outside are dropped, not clamped to the edge.
    if (point.x < 0 || point.y < 0 || point.x > w || point.y > h) return;
    // Local y grows downwards and texture v upwards, hence the flip: on a 100 x 200 layer the
    // point (25, 50) becomes (0.25, 0.75).
    _paintBrushMat->SetVector("_UV", eng::Vector4(point.x / w, 1.0f - point.y / h, 0, 0));
    eng::Graphics::Blit(_renderTexture, _renderTexture.get(), _paintBrushMat.get());
}

// Copies the layer into a readable texture and walks it texel by texel, so its cost grows with the
// picture's area. OnEnd calls it once per drag, not per move.
float ExDrawImage::percent() {
    if (!_renderTexture || !texture) return 0.0f;
    auto previous = eng::Graphics::ActiveTarget();
    eng::Graphics::SetActiveTarget(_renderTexture);
    texture->ReadPixels(*_renderTexture, 0, 0, _renderTexture->Width(), _renderTexture->Height(), 0,
                        0);
    texture->Apply();
    eng::Graphics::SetActiveTarget(previous);
    std::int64_t count = 0;
    // Paint over transparent pixels is left out, since allPic counts opaque ones only. With 8000
    // opaque pixels, 2000 of them painted, the result is 0.25.
    for (int j = 0; j < texture->Height(); ++j)
        for (int i = 0; i < texture->Width(); ++i)
            if (texture->GetPixel32(i, j).r != 0 &&
                orgTexture->GetPixel32(i + orgTextureLeft, j + orgTextureTop).a > 0)
                ++count;
    return static_cast<float>(static_cast<double>(count) / static_cast<double>(allPic));
}

void ExDrawImage::OnEnd() {
    // After the finishing report the callback is not called again until InitMark clears the flag.
    // The flag is set before the callback runs, so isFinish() already answers true inside it.
    if (hasFinish) return;
    const float p = percent();
    if (p > finishPer) hasFinish = true;
    if (func) func(p);
}

void ExDrawImage::Draw(ui::UiCanvas& canvas, const ui::UiMatrix& toStage, float alpha) {
    if (!_renderTexture || !imageIcon || !orgTexture) {
        UiComponent::Draw(canvas, toStage, alpha);
        return;
    }
    // The picture shows only where the paint layer is still empty (a reversed mask): the icon
    // is drawn from a copy of its pixels with the painted texels cut out.
    const int w = _renderTexture->Width(), h = _renderTexture->Height();
    // The copy is kept between frames and replaced only when the layer's size changes; its pixels
    // are rewritten at every draw.
    if (!shown_ || shown_->Width() != w || shown_->Height() != h)
        shown_ = std::make_shared<eng::Texture2D>(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            eng::Color32 c = orgTexture->GetPixel32(i + orgTextureLeft, j + orgTextureTop);
            if (_renderTexture->GetPixel32(i, j).r != 0) c.a = 0;
            shown_->SetPixel32(i, j, c);
        }
    DrawSelf(canvas, toStage, alpha);
    // Children are drawn here in list order, so the masked icon keeps its place between its
    // siblings.
    for (const auto& child : Children()) {
        ui::UiObject* c = child.get();
        if (!c->Visible() || c->Alpha() <= 0) continue;
        const ui::UiMatrix m = toStage * c->LocalMatrix();
        if (c == imageIcon) {
            ui::UiTexture masked(shown_);
            canvas.DrawQuad(m, {0, 0, c->Width(), c->Height()}, &masked,
                            eng::Color(1, 1, 1, alpha * c->Alpha()));
        } else {
            c->Draw(canvas, m, alpha * c->Alpha());
        }
    }
}

// Hands the temporary texture back before the pointer is dropped. orgTexture and allPic stay as
// they are, so a caller that wants a new layer must reset them too, as InitMark does.
void ExDrawImage::ReleaseLayer() {
    if (_renderTexture) eng::RenderTexture::ReleaseTemporary(_renderTexture);
    _renderTexture.reset();
    texture.reset();
    shown_.reset();
    if (mask_) mask_->Dispose();
    mask_.reset();
}

// The gesture goes before the rest because its handlers capture this object.
void ExDrawImage::Dispose() {
    if (Disposed()) return;
    ReleaseLayer();
    if (gesture) gesture->Dispose();
    gesture.reset();
    if (iconRef_) iconRef_->Dispose();
    iconRef_.reset();
    imageIcon = nullptr;
    UiComponent::Dispose();
}

}  // namespace corvanta
