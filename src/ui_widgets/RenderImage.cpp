/*
 * Shows a small 3-D scene inside the UI by rendering it to a texture that a UI image displays.
 * InitCamera loads a camera template and builds the scene root under it; AddModelAt and
 * SetBackground need that root and report an error without it. While the image is on stage, a UI
 * timer calls Render at each update; off stage, the timer is removed and the camera object is
 * inactive. Loads may finish late, so their callbacks check that the view still exists, and bundle
 * references are kept until a model or the view goes.
 */
#include "ui_widgets/RenderImage.h"

#include <algorithm>
#include <random>

#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/Engine.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Mesh.h"
#include "platform/engine/render/NamedShaders.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/RenderSystem.h"
#include "platform/engine/system/Log.h"
#include "platform/ui/UiTween.h"
#include "resources/BundlePaths.h"
#include "resources/ResourceManager.h"
#include "scripting/Util.h"

namespace corvanta {

namespace eng = platform::engine;
namespace ui = platform::ui;
using eng::Log;
using eng::Vector2;
using eng::Vector3;

bool RenderImage::bundleMode = AppConst::LuaBundleMode;

namespace {
// Keeps the result between a and b whatever t is: Lerp01(0.2, 0.8, 1.5) gives 0.8.
float Lerp01(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
}  // namespace

// The size is taken once, with fractions cut off. Resizing the holder later changes neither the
// render texture nor the rectangle SetBackground uses.
RenderImage::RenderImage(ui::UiGraph& holder) {
    _width = static_cast<int>(holder.Width());
    _height = static_cast<int>(holder.Height());
    _image = std::make_shared<ui::UiImage>();
    _image->SetSize(static_cast<float>(_width), static_cast<float>(_height));
    _image->SetTouchable(false);
    holder.SetNativeObject(_image);
}

RenderImage::~RenderImage() {
    *alive_ = false;
    if (!disposed_) Dispose();
}

// Calls done with a null template when the load fails. The bundle name is non-empty only if a
// bundle was loaded, and done must then hold that reference or give it back. Outside bundle mode
// done runs before this method returns.
void RenderImage::LoadTemplate(const std::string& uri,
                               std::function<void(Template, const std::string&)> done) {
    if (!bundleMode) {
        done(std::dynamic_pointer_cast<eng::ObjectTemplate>(
                 Util::LoadAsset(eng::ObjectTemplate::kTypeName, uri, false, false)),
             "");
        return;
    }
    std::string bundle, asset;
    BundlePaths::ParseBundleAssetURI(uri, bundle, asset, '@');
    auto* rm = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!rm) {
        Log::Error("RenderImage: no resource manager to load \"" + uri + "\"");
        done(nullptr, "");
        return;
    }
    rm->LoadPrefab(bundle, asset,
                   [done, bundle](const std::shared_ptr<eng::AssetBundle>& ab,
                                  const AssetList* objs, const std::string&) {
                       done(objs && !objs->empty()
                                ? std::dynamic_pointer_cast<eng::ObjectTemplate>(objs->front())
                                : nullptr,
                            ab ? bundle : std::string());
                   });
}

void RenderImage::InitCamera(const std::string& uri, Callback func, bool /*autoBundle*/) {
    if (disposed_) return;
    // The load may finish after this view is gone. The callback tests the weak pointer first,
    // because reading disposed_ already needs a living object.
    std::weak_ptr<bool> alive = alive_;
    LoadTemplate(uri, [this, alive, uri, func](Template prefab, const std::string& bundle) {
        if (alive.expired() || disposed_) {
            BundleRefs::GiveBack(bundle);
            return;
        }
        // The camera's bundle stays referenced until the view is disposed.
        bundles_.Hold(bundle);
        eng::SceneObject* go = prefab ? prefab->Instantiate() : nullptr;
        // An instance without a camera is destroyed and then handled as a failed load, so func
        // receives null in both cases.
        if (go && !go->GetComponent<eng::Camera>()) {
            Log::Error("RenderImage: the template \"" + uri + "\" has no camera on its root");
            eng::Object::DestroyImmediate(go);
            go = nullptr;
        }
        if (!go) {
            Log::Error("RenderImage: the camera \"" + uri + "\" did not load");
            if (func) func(nullptr);
            return;
        }
        InitOtherData(go);
        if (func) func(go);
    });
}

void RenderImage::InitOtherData(eng::SceneObject* go) {
    if (cameraObject_.Get()) eng::Object::Destroy(cameraObject_.Get());
    cameraObject_ = go;
    camera_ = go->GetComponent<eng::Camera>();
    go->GetTransform()->SetPosition({0, 0, 0});
    // The camera sees a single layer; Render moves the scene onto it just for the draw.
    camera_->SetCullingMask(1 << RENDER_LAYER);
    camera_->SetEnabled(false);
    eng::Engine::Current().KeepAcrossLoads(go);
    auto* root = eng::SceneObject::Create("RenderImage");
    root->GetTransform()->SetParent(go->GetTransform(), false);
    root->GetTransform()->SetLocalPosition({0, 0, 0});
    root->GetTransform()->SetLocalRotation(eng::Quaternion::Identity());
    root->GetTransform()->SetLocalScale({1, 1, 1});
    root->SetLayer(HIDDEN_LAYER);
    _root = root;
    auto* models = eng::SceneObject::Create("model_root");
    models->GetTransform()->SetParent(root->GetTransform(), false);
    modelRoot_ = models;
    auto* bg = eng::SceneObject::Create("background");
    bg->GetTransform()->SetParent(root->GetTransform(), false);
    _background = bg;
    // Subscribed once, even when InitCamera runs again with another camera; a second pair of
    // handlers would run OnAdded and OnRemoved twice per event.
    if (!addedId_) {
        addedId_ = _image->On(ui::UiEventType::AddedToStage, [this](ui::UiEvent&) { OnAdded(); });
        removedId_ =
            _image->On(ui::UiEventType::RemovedFromStage, [this](ui::UiEvent&) { OnRemoved(); });
    }
    // An image already on stage will not raise the event for that again, so its handler is called
    // by hand.
    if (_image->OnStage())
        OnAdded();
    else
        go->SetActive(false);
}

eng::Transform* RenderImage::modelRoot() const {
    return modelRoot_.Get() ? modelRoot_.Get()->GetTransform() : nullptr;
}

eng::SceneObject* RenderImage::ModelAt(int index) const {
    return index >= 0 && index < kSlots ? _modelList[index].Get() : nullptr;
}

// Does nothing if a texture exists, as happens when _cacheTexture kept it while the image was off
// stage.
void RenderImage::CreateTexture() {
    if (_renderTexture) return;
    std::string error;
    _renderTexture = eng::RenderTexture::Create(_width, _height, 24, &error);
    if (!_renderTexture) {
        Log::Error("RenderImage: no render texture of " + std::to_string(_width) + " x " +
                   std::to_string(_height) + ": " + error);
        return;
    }
    _renderTexture->SetFilterMode(eng::FilterMode::Bilinear);
    _image->SetTexture(std::make_shared<ui::UiTexture>(_renderTexture));
    // The texture holds its own background: shown as it is, not blended over the screen.
    _image->blendMode = ui::UiBlendMode::Off;
}

void RenderImage::DestroyTexture() {
    _renderTexture.reset();
    if (_image) _image->texture.reset();
}

void RenderImage::SetLayer(eng::SceneObject* go, int layer) {
    if (!go) return;
    go->SetLayer(layer);
    auto* t = go->GetTransform();
    for (int i = 0; i < t->ChildCount(); ++i) SetLayer(t->GetChild(i)->Owner(), layer);
}

// Draws one frame into the texture, and does nothing while the texture, the camera or the scene
// root is missing. The previous render target is put back afterwards, so drawing that follows does
// not land in this texture.
void RenderImage::Render() {
    auto* cam = camera_.Get();
    if (!_renderTexture || !cam || !_root.Get()) return;
    // Done at each render over the whole tree, so models and backgrounds added since the last
    // frame are included without setting their layer themselves.
    SetLayer(_root.Get(), RENDER_LAYER);
    cam->SetTargetTexture(_renderTexture);
    auto previous = eng::Graphics::ActiveTarget();
    eng::Graphics::SetActiveTarget(_renderTexture);
    _renderTexture->Clear(true, eng::Color(0, 0, 0, 0), true);
    // The camera stays switched off between renders, so only this call draws it.
    cam->SetEnabled(true);
    eng::Engine::Current().Service<eng::RenderSystem>().RenderCamera(*cam);
    cam->SetEnabled(false);
    eng::Graphics::SetActiveTarget(previous);
    SetLayer(_root.Get(), 0);
}

void RenderImage::OnAdded() {
    CreateTexture();
    // A timer id of 0 means none is running; the test keeps a repeated call from starting a second
    // one.
    if (!timer_) timer_ = ui::UiTimers::Get().AddUpdate([this] { Render(); });
    if (auto* go = cameraObject_.Get()) go->SetActive(true);
    // Draws at once, so the image has content before the timer's first update.
    Render();
}

void RenderImage::OnRemoved() {
    if (!_cacheTexture) DestroyTexture();
    if (timer_) ui::UiTimers::Get().Remove(timer_);
    timer_ = 0;
    if (auto* go = cameraObject_.Get()) go->SetActive(false);
}

// Empties the slot at once and fills it when the load finishes; until then ModelAt returns null.
// On failure func gets null, but if the view is disposed during the load it is not called at all.
void RenderImage::AddModelAt(const std::string& uri, int index, Callback func, bool) {
    if (index < 0 || index >= kSlots) {
        Log::Error("RenderImage: model slot " + std::to_string(index) + " is not in 0..5 (\"" +
                   uri + "\")");
        if (func) func(nullptr);
        return;
    }
    if (!modelRoot_.Get()) {
        Log::Error("RenderImage: AddModelAt before InitCamera (\"" + uri + "\")");
        if (func) func(nullptr);
        return;
    }
    RemoveModelAt(index);
    std::weak_ptr<bool> alive = alive_;
    LoadTemplate(uri, [this, alive, uri, index, func](Template prefab, const std::string& bundle) {
        if (alive.expired() || disposed_ || !modelRoot_.Get()) {
            BundleRefs::GiveBack(bundle);
            return;
        }
        eng::SceneObject* go = prefab ? prefab->Instantiate() : nullptr;
        if (!go) {
            Log::Error("RenderImage: the model \"" + uri + "\" did not load");
            // Held until the view goes, like the others.
            bundles_.Hold(bundle);
            if (func) func(nullptr);
            return;
        }
        go->GetTransform()->SetParent(modelRoot(), true);
        // The slot may have been filled again while this load was pending.
        RemoveModelAt(index);
        _modelList[index] = go;
        slotBundle_[index] = bundle;
        bundles_.Hold(bundle);
        if (func) func(go);
    });
}

// Also releases the slot's bundle when the model itself was already destroyed elsewhere. An empty
// slot passes through without effect.
void RenderImage::RemoveModelAt(int index) {
    if (index < 0 || index >= kSlots) return;
    if (auto* go = _modelList[index].Get()) {
        // Switched off and detached before Destroy, so the model is out of the view even if its
        // destruction happens later.
        go->SetActive(false);
        go->GetTransform()->SetParent(nullptr, true);
        eng::Object::Destroy(go);
    }
    _modelList[index] = nullptr;
    // The name is empty when the model did not come from a bundle, and then there is no reference
    // to drop.
    if (!slotBundle_[index].empty()) bundles_.Release(slotBundle_[index]);
    slotBundle_[index].clear();
}

void RenderImage::RemoveAllModel() {
    for (int i = 0; i < kSlots; ++i) RemoveModelAt(i);
}

void RenderImage::SetModelState(int state) {
    for (auto& slot : _modelList) {
        auto* go = slot.Get();
        if (!go) continue;
        std::mt19937 rng{std::random_device{}()};
        // Drawn once per model, so all animators of one model run at the same speed. The values 1
        // to 4 out of 0..9 give 1.1, a chance of 4 in 10; the rest give 0.85.
        const int r = std::uniform_int_distribution<int>(0, 9)(rng);
        const float speed = r >= 1 && r <= 4 ? 1.1f : 0.85f;
        for (auto* a : go->GetComponentsInChildren<eng::Animator>(true)) {
            a->SetInteger("state", state);
            a->SetSpeed(speed);
        }
    }
}

// Polls the animators and sends a model back to state 0 once its "Show" state has played through,
// that is, when the normalized time passes 1. The animator is expected on the third child of the
// model's second child; models built differently are skipped.
void RenderImage::isOver() {
    for (auto& slot : _modelList) {
        auto* go = slot.Get();
        if (!go) continue;
        auto* t = go->GetTransform();
        if (t->ChildCount() <= 1) continue;
        auto* c1 = t->GetChild(1);
        if (c1->ChildCount() <= 2) continue;
        auto* a = c1->GetChild(2)->Owner()->GetComponent<eng::Animator>();
        if (!a) continue;
        const auto info = a->GetCurrentAnimatorStateInfo(0);
        if (info.IsName("Show") && info.normalizedTime > 1.0f) a->SetInteger("state", 0);
    }
}

// Converts a rectangle in the image's local space to the part of the texture shown there. Local y
// runs down and v runs up, so the lower edge gives yMin. For a plain 200 x 100 image with full
// UVs, {50, 20, 100, 40} gives x 0.25..0.75 and y 0.4..0.8.
ui::UiRect RenderImage::GetImageUVRect(const ui::UiImage& image, ui::UiRect local,
                                       std::array<Vector2, 4>& uv) {
    const float W = image.Width(), H = image.Height();
    // Parts outside the image are trimmed, so the result does not reach beyond the picture's
    // region.
    local = local.Intersect({0, 0, W, H});
    ui::UiRect u{0, 0, 1, 1};
    bool rotated = false;
    if (image.texture) {
        u = image.texture->UvRect();
        rotated = image.texture->Rotated();
    }
    // A zero or negative length yields 0, which avoids dividing by zero for an empty widget or a
    // centre cell squeezed to nothing.
    auto frac = [](float a, float b) { return b > 0 ? a / b : 0.0f; };
    const float lx = local.x, lxMax = local.x + local.width;
    const float ly = local.y, lyMax = local.y + local.height;
    float xMin, xMax, yMin, yMax;
    if (image.scale9Grid && image.texture) {
        // A nine-slice picture: the centre cell is what stretches over the widget, so the
        // rectangle is measured in it. (The bottom border, th - g.yMax, is what lies below the
        // centre on both of its edges.)
        const ui::UiRect& g = *image.scale9Grid;
        const float tw = image.texture->Width(), th = image.texture->Height();
        const float gxMax = g.x + g.width, gyMax = g.y + g.height;
        const float cx = Lerp01(u.x, u.x + u.width, frac(g.x, tw));
        const float cxMax = Lerp01(u.x, u.x + u.width, frac(gxMax, tw));
        const float cy = Lerp01(u.y, u.y + u.height, frac(th - gyMax, th));
        const float cyMax = Lerp01(u.y, u.y + u.height, frac(th - g.y, th));
        // Size of the stretched centre on the widget. With a 100 x 100 texture, grid {20, 30, 60,
        // 50} and a 200 x 200 widget it is 160 x 150; {60, 60, 80, 90} then maps to x 0.35..0.65
        // and y 0.3..0.6. Parts over the borders are clamped to the centre's edge.
        const float sw = W - (tw - g.width), sh = H - (th - g.height);
        xMin = Lerp01(cx, cxMax, frac(lx - g.x, sw));
        xMax = Lerp01(cx, cxMax, frac(lxMax - g.x, sw));
        yMin = Lerp01(cy, cyMax, frac(H - lyMax - (th - gyMax), sh));
        yMax = Lerp01(cy, cyMax, frac(H - ly - (th - gyMax), sh));
    } else {
        xMin = Lerp01(u.x, u.x + u.width, frac(lx, W));
        xMax = Lerp01(u.x, u.x + u.width, frac(lxMax, W));
        yMin = Lerp01(u.y, u.y + u.height, frac(H - lyMax, H));
        yMax = Lerp01(u.y, u.y + u.height, frac(H - ly, H));
    }
    // Corner order is bottom left, top left, top right, bottom right; the triangle list in
    // SetBackground relies on it.
    uv = {Vector2(xMin, yMin), Vector2(xMin, yMax), Vector2(xMax, yMax), Vector2(xMax, yMin)};
    if (rotated) ui::UiTexture::RotateUV(uv, u);
    return {xMin, yMin, xMax - xMin, yMax - yMin};
}

// Places the piece of image1 that lies behind this view into the scene as a backdrop, with image2
// as an optional second texture. The positions are read at the time of the call, so it has to be
// called again after the view or an image moves.
void RenderImage::SetBackground(ui::UiImage* image1, ui::UiImage* image2) {
    auto* bg = _background.Get();
    if (!image1) {
        Log::Error("RenderImage: SetBackground needs a UI image");
        return;
    }
    if (!bg) {
        Log::Error("RenderImage: SetBackground before InitCamera");
        return;
    }
    Vector3 p = bg->GetTransform()->Position();
    bg->GetTransform()->SetPosition({p.x, p.y, 0});
    // This view's rectangle in an image's local space.
    auto rectIn = [this](const ui::UiImage& img) {
        const Vector2 a = img.GlobalToLocal(_image->LocalToGlobal({0, 0}));
        const Vector2 b = img.GlobalToLocal(
            _image->LocalToGlobal({static_cast<float>(_width), static_cast<float>(_height)}));
        // Minimum and absolute difference keep the size positive even if a transform swaps the two
        // corners.
        return ui::UiRect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                          std::abs(b.y - a.y)};
    };
    std::array<Vector2, 4> uv, uv2;
    const ui::UiRect r = GetImageUVRect(*image1, rectIn(*image1), uv);
    if (image2) GetImageUVRect(*image2, rectIn(*image2), uv2);
    auto mesh = std::make_shared<eng::Mesh>();
    for (int i = 0; i < 4; ++i) {
        // Stretches the UV rectangle over -1..1, so the quad spans the full range whatever part of
        // the picture it shows. With r.x 0.25 and width 0.5, u 0.25 gives -1 and 0.75 gives 1.
        const float x = r.width > 0 ? (uv[i].x - r.x) / r.width * 2 - 1 : -1;
        const float y = r.height > 0 ? (uv[i].y - r.y) / r.height * 2 - 1 : -1;
        mesh->vertices.push_back({x, y, 0});
        mesh->uv.push_back(uv[i]);
        if (image2) mesh->uv2.push_back(uv2[i]);
        mesh->colors.push_back(eng::Color::White());
    }
    mesh->triangles = {0, 1, 2, 2, 3, 0};
    // The components are reused when the background is set again; the mesh and the material are
    // made new each time.
    auto* filter = bg->GetComponent<eng::MeshFilter>();
    if (!filter) filter = bg->AddComponent<eng::MeshFilter>();
    filter->SetMesh(mesh);
    auto* renderer = bg->GetComponent<eng::MeshRenderer>();
    if (!renderer) renderer = bg->AddComponent<eng::MeshRenderer>();
    auto mat = std::make_shared<eng::Material>(eng::Shader::FindOrError(eng::kFullScreenShader));
    if (image1->texture) mat->SetMainTexture(image1->texture->Native());
    if (image2 && image2->texture) mat->SetTexture("_Tex2", image2->texture->Native());
    renderer->SetMaterial(mat);
}

void RenderImage::Dispose() {
    if (disposed_) return;
    // Set before the clean-up, so a load that finishes later gives its bundle back and builds
    // nothing.
    disposed_ = true;
    // The slots release their own bundles here, before ReleaseAll below drops the remaining ones,
    // such as the camera's and those of failed loads.
    RemoveAllModel();
    if (timer_) ui::UiTimers::Get().Remove(timer_);
    timer_ = 0;
    // The camera lets go of the texture before the texture is dropped.
    if (camera_.Get()) camera_.Get()->SetTargetTexture(nullptr);
    DestroyTexture();
    if (auto* go = cameraObject_.Get()) eng::Object::Destroy(go);
    cameraObject_ = nullptr;
    camera_ = nullptr;
    _root = modelRoot_ = _background = nullptr;
    bundles_.ReleaseAll();
    if (_image) {
        // Unsubscribed before the image is disposed, so leaving the stage cannot call back into a
        // view that is half taken apart.
        _image->Off(ui::UiEventType::AddedToStage, addedId_);
        _image->Off(ui::UiEventType::RemovedFromStage, removedId_);
        _image->Dispose();
    }
    _image.reset();
}

}  // namespace corvanta
