/*
 * Keeps the UI root at screen size, routes touches to widgets and draws the tree. The stage system
 * runs it in two phases: Input syncs the size and then feeds the touches in, Render draws to the
 * screen. A touch is hit-tested when it begins, and the widget found is captured under the touch
 * id; moves and the end go to that widget wherever the finger is. Captures and the camera are held
 * weakly, so both are checked again before each use.
 */
#include "platform/ui/UiStage.h"

#include "platform/engine/Engine.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Screen.h"
#include "platform/ui/UiCanvas.h"

namespace corvanta::platform::ui {

namespace {
// The scene layer UI objects drawn by the stage camera belong to.
constexpr int kUiLayer = 5;
}  // namespace

UiStage& UiStage::Instance() {
    return engine::Engine::Current().Service<UiStageSystem>().Stage();
}

UiStage* UiStage::TryInstance() {
    auto* e = engine::Engine::TryCurrent();
    return e ? &e->Service<UiStageSystem>().Stage() : nullptr;
}

// A disposed layer is replaced by a new one. The map is sorted by depth, so the loop stops at the
// first layer that is not lower: with layers 0 and 10 as children 0 and 1, Layer(5) goes in at
// index 1 and pushes layer 10 to 2.
UiComponent& UiStage::Layer(int depth) {
    auto it = layers_.find(depth);
    if (it != layers_.end() && !it->second->Disposed()) return *it->second;
    auto layer = std::make_shared<UiComponent>();
    layer->name = "layer" + std::to_string(depth);
    layer->SetSize(Width(), Height());
    layers_[depth] = layer;
    // Insert above every lower layer.
    int index = 0;
    for (auto& [d, l] : layers_) {
        if (d >= depth) break;
        index = std::max(index, GetChildIndex(l.get()) + 1);
    }
    AddChildAt(layer, index);
    return *layer;
}

UiObject* UiStage::HitTestStage(Vector2 p) {
    UiObject* hit = HitTest(p);
    if (hit == this) return nullptr;
    for (auto& [d, l] : layers_)
        if (hit == l.get()) return nullptr;  // an empty area of a layer is the stage's
    return hit;
}

// Scales to stage size and flips y: with screen and stage both 1000 x 800, screen (100, 700)
// becomes stage (100, 100). The lower bound of 1 avoids a division by zero while the screen has no
// size.
Vector2 UiStage::ScreenToStage(Vector2 s) const {
    const float sx = Width() / std::max(1, engine::Screen::Width());
    const float sy = Height() / std::max(1, engine::Screen::Height());
    return {s.x * sx, (static_cast<float>(engine::Screen::Height()) - s.y) * sy};
}

bool UiStage::IsTouchOnUI(Vector2 screenPoint) {
    return HitTestStage(ScreenToStage(screenPoint)) != nullptr;
}

void UiStage::TouchBegin(int id, Vector2 p) {
    UiObject* hit = HitTestStage(p);
    // Dropped before the hit is checked, so a touch that begins over empty stage cannot go on
    // driving the widget of an earlier touch with the same id.
    captures_.erase(id);
    if (!hit) return;
    captures_[id] = {hit->weak_from_this(), p};
    UiEvent e;
    e.type = UiEventType::TouchBegin;
    e.target = hit;
    e.position = p;
    e.touchId = id;
    hit->Bubble(e);
}

void UiStage::TouchMove(int id, Vector2 p) {
    auto it = captures_.find(id);
    if (it == captures_.end()) return;
    // The locked pointer keeps the widget alive while its handlers run, even if one of them drops
    // the last other reference.
    auto target = it->second.target.lock();
    if (!target || target->Disposed()) return;
    UiEvent e;
    e.type = UiEventType::TouchMove;
    e.target = target.get();
    e.position = p;
    e.touchId = id;
    target->Bubble(e);
}

void UiStage::TouchEnd(int id, Vector2 p, bool canceled) {
    auto it = captures_.find(id);
    if (it == captures_.end()) return;
    auto target = it->second.target.lock();
    // Erased before any handler runs, so a handler may start a new touch with this id without
    // losing its capture afterwards.
    captures_.erase(it);
    if (!target || target->Disposed()) return;
    UiEvent e;
    e.type = UiEventType::TouchEnd;
    e.target = target.get();
    e.position = p;
    e.touchId = id;
    target->Bubble(e);
    // The TouchEnd handlers may have disposed the widget or taken it off the stage, so both are
    // checked again before a click.
    if (canceled || target->Disposed() || !target->OnStage()) return;
    // A click when the touch ends on the widget it began on, or on one of its children.
    UiObject* now = HitTestStage(p);
    // Walks up from the widget now under the touch. Beginning on a button and ending on its label
    // is a click on the button; beginning on the label and ending on the button's bare area is
    // none, as the label is no ancestor of the button.
    bool inside = false;
    for (UiObject* o = now; o; o = o->Parent())
        if (o == target.get()) inside = true;
    if (!inside) return;
    UiEvent c;
    c.type = UiEventType::Click;
    c.target = target.get();
    c.position = p;
    c.touchId = id;
    target->Bubble(c);
}

void UiStage::Tap(Vector2 p) {
    constexpr int kTapId = 1000;
    TouchBegin(kTapId, p);
    TouchEnd(kTapId, p);
}

void UiStage::SyncSize() {
    const float w = static_cast<float>(engine::Screen::Width());
    const float h = static_cast<float>(engine::Screen::Height());
    if (w != Width() || h != Height()) {
        SetSize(w, h);
        for (auto& [d, l] : layers_) l->SetSize(w, h);
    }
    auto* cam = CameraObject();
    // Runs on the first call and again whenever the camera object has been destroyed. It is kept
    // across scene loads, and its clear flags leave what earlier cameras drew in place.
    if (!cam) {
        cam = engine::SceneObject::Create(kCameraName);
        engine::Engine::Current().KeepAcrossLoads(cam);
        auto* c = cam->AddComponent<engine::Camera>();
        c->SetOrthographic(true);
        c->SetClearFlags(engine::CameraClearFlags::Nothing);
        c->SetCullingMask(1 << kUiLayer);
        c->SetDepth(100);
        camera_ = std::static_pointer_cast<engine::SceneObject>(cam->shared_from_this());
    }
    if (auto* c = cam->GetComponent<engine::Camera>()) {
        // One world unit per UI pixel; world y is the stage's y turned upwards.
        c->SetOrthographicSize(h * 0.5f);
        // For 1280 x 720 the orthographic size is 360 and the centre (640, -360), so the view
        // covers y from -720 to 0, and stage y equals minus world y.
        cam->GetTransform()->SetPosition({w * 0.5f, -h * 0.5f, -100.0f});
    }
}

engine::SceneObject* UiStage::CameraObject() const {
    auto cam = camera_.lock();
    return cam && !cam->IsDestroyed() ? cam.get() : nullptr;
}

void UiStage::Render(engine::RenderTexture& target) {
    // A stage without a size yet borrows the target's, so the canvas does not get a zero extent
    // from the stage.
    UiCanvas canvas(rasterizer_, target, Width() > 0 ? Width() : target.Width(),
                    Height() > 0 ? Height() : target.Height());
    Draw(canvas, LocalMatrix(), Alpha());
    lastDraws_ = canvas.DrawCount();
}

void UiStage::PlayOneShotSound(std::shared_ptr<engine::AudioClip> clip, float) {
    if (!clip) return;
    lastSound_ = std::move(clip);
    ++soundPlays_;
}

void UiStage::StopSound() {
    lastSound_.reset();
}

UiStageSystem::UiStageSystem() : stage_(std::make_shared<UiStage>()) {
    stage_->name = "Stage";
    // Sized (and its camera made) at once, so hit tests work before the first frame.
    stage_->SyncSize();
    // The class's own kPhase is Render; this adds the Input phase, and RunPhase() tells the two
    // apart.
    engine::Engine::Current().AddSystem(*this, engine::FramePhase::Input);
}

UiStageSystem::~UiStageSystem() {
    if (auto* cam = stage_->CameraObject()) (void)cam;  // the engine destroys its objects
    stage_->Dispose();
}

void UiStageSystem::RunPhase(engine::FramePhase phase) {
    if (phase == engine::FramePhase::Input) {
        // Must come before the touches, because ScreenToStage() scales by the stage's current
        // size.
        stage_->SyncSize();
        for (const auto& t : engine::Input::Touches()) {
            const Vector2 p = stage_->ScreenToStage(t.position);
            switch (t.phase) {
                case engine::TouchPhase::Began:
                    stage_->TouchBegin(t.fingerId, p);
                    break;
                case engine::TouchPhase::Moved:
                    stage_->TouchMove(t.fingerId, p);
                    break;
                case engine::TouchPhase::Ended:
                    stage_->TouchEnd(t.fingerId, p);
                    break;
                case engine::TouchPhase::Canceled:
                    stage_->TouchEnd(t.fingerId, p, true);
                    break;
                case engine::TouchPhase::Stationary:
                    break;
            }
        }
        return;
    }
    if (phase == engine::FramePhase::Render) {
        if (auto screen = engine::Graphics::Screen()) stage_->Render(*screen);
    }
}

}  // namespace corvanta::platform::ui
