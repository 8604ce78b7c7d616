/*
 * Hit-tests screen points against colliders and runs press, fade and colour effects on the land
 * map's clickable objects. A hit test turns the screen point into a world point through a camera,
 * then asks the object's 2D colliders; without a camera it answers false. Press animations scale
 * relative to the size recorded in OnStart, so that has to run before them. Tween callbacks keep
 * weak pointers or handles and resolve them at each step, so a target that goes away in
 * mid-animation is skipped. MainRay stands apart: it polls the pointer every update and casts a 3D
 * ray.
 */
#include "map/MapItems.h"

#include <algorithm>

#include "map/MapMgr.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Physics3D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/ui/UiStage.h"

namespace corvanta {

namespace eng = platform::engine;
namespace ui = platform::ui;
using eng::Vector2;
using eng::Vector3;

namespace {

// The world point under a screen point, by a camera; false without one.
bool WorldPoint(eng::Camera* camera, const Vector3& screenPos, Vector2& out) {
    if (!camera) return false;
    const Vector3 w = camera->ScreenToWorldPoint(screenPos);
    out = Vector2{w.x, w.y};
    return true;
}

// Every active sprite at or below an object whose material exists.
std::vector<eng::SpriteRenderer*> Sprites(eng::SceneObject& root) {
    std::vector<eng::SpriteRenderer*> out;
    for (eng::SpriteRenderer* s : root.GetComponentsInChildren<eng::SpriteRenderer>())
        if (s->GetMaterial()) out.push_back(s);
    return out;
}

}  // namespace

// --- mapItem ---

void mapItem::DeclareFields(eng::FieldList<mapItem>& f) {
    f.Add("upAniTime", &mapItem::upAniTime)
        .Add("downAniTime", &mapItem::downAniTime)
        .Add("upScaleRate", &mapItem::upScaleRate)
        .Add("downScaleRate", &mapItem::downScaleRate);
}

// Records the outline and the resting scale that ScaleTo multiplies by its rates. If the button
// isn't there yet, the resting scale stays 1 and later animations are relative to that.
void mapItem::OnStart() {
    polygon = eng::Handle<eng::PolygonCollider2D>(Owner()->GetComponent<eng::PolygonCollider2D>());
    ui::UiButton* button = getComponent();
    initScale = button ? Vector3{button->ScaleX(), button->ScaleY(), 0} : Vector3{1, 1, 1};
}

// Caches the button, but drops it once disposed so that a replacement is looked up again. While
// the child, its panel or a button as the panel's root is missing, the result is null and the next
// call tries again.
ui::UiButton* mapItem::getComponent() {
    if (_mainView && _mainView->Disposed()) _mainView.reset();
    if (_mainView) return _mainView.get();
    if (!_panel.Get())
        if (eng::Transform* child = GetTransform()->Find("UIPanel"))
            _panel = eng::Handle<ui::UIPanel>(child->Owner()->GetComponent<ui::UIPanel>());
    if (ui::UIPanel* panel = _panel.Get())
        if (auto* button = dynamic_cast<ui::UiButton*>(panel->ui()))
            _mainView = std::static_pointer_cast<ui::UiButton>(button->shared_from_this());
    return _mainView.get();
}

void mapItem::setSortingOrder(int order) {
    if (ui::UIPanel* panel = _panel.Get()) panel->SetSortingOrder(order);
}

int mapItem::GetSortingOrder() const {
    const ui::UIPanel* panel = _panel.Get();
    return panel ? panel->SortingOrder() : 0;
}

bool mapItem::Isclick(const Vector3& screenPos) {
    if (!WorldPoint(MapMgr::MainCamera(), screenPos, checkPoint)) return false;
    eng::PolygonCollider2D* p = polygon.Get();
    return p && p->OverlapPoint(checkPoint);
}

// Starts from the button's current scale, so a tween begun during another doesn't jump back to the
// resting size first. The target comes from initScale, so repeated presses don't shrink the button
// further: resting scale 1.5 at rate 0.8 always aims for 1.2. Returns null when there is no
// button.
ui::UiTweenerPtr mapItem::ScaleTo(float rate, float seconds) {
    ui::UiButton* button = getComponent();
    if (!button) return nullptr;
    std::weak_ptr<ui::UiButton> weak = _mainView;
    const Vector2 from{button->ScaleX(), button->ScaleY()};
    const Vector2 to{initScale.x * rate, initScale.y * rate};
    auto tween = ui::UiTween::To(from, to, seconds);
    tween->SetTarget(button).OnUpdate([weak](ui::UiTweener& t) {
        if (auto b = weak.lock(); b && !b->Disposed()) b->SetScale(t.Value().x, t.Value().y);
    });
    return tween;
}

void mapItem::DoUpAni() {
    ScaleTo(upScaleRate, upAniTime);
}

ui::UiTweenerPtr mapItem::DoDownAni() {
    return ScaleTo(downScaleRate, downAniTime);
}

// The release tween is created only when the press completes, because ScaleTo reads its starting
// scale at creation and must find the pressed size there.
void mapItem::DoClickAni() {
    ui::UiTweenerPtr down = DoDownAni();
    if (!down) return;
    eng::Handle<mapItem> self(this);
    down->OnComplete([self](ui::UiTweener&) {
        if (mapItem* m = self.Get()) m->DoUpAni();
    });
}

// --- SecMgr ---

void SecMgr::DeclareFields(eng::FieldList<SecMgr>& f) {
    f.Add("upAniTime", &SecMgr::upAniTime)
        .Add("downAniTime", &SecMgr::downAniTime)
        .Add("upScaleRate", &SecMgr::upScaleRate)
        .Add("downScaleRate", &SecMgr::downScaleRate);
}

void SecMgr::OnStart() {
    initScale = GetTransform()->LocalScale();
}

// Sections are drawn on the UI layer, so the point is converted by the stage camera rather than by
// MapMgr::MainCamera. The camera is looked up by name on each call, and without it the answer is
// false.
bool SecMgr::Isclick(const Vector3& clickScreenPos) {
    eng::SceneObject* stageCamera = eng::SceneObject::Find(ui::UiStage::kCameraName);
    eng::Camera* camera = stageCamera ? stageCamera->GetComponent<eng::Camera>() : nullptr;
    if (!WorldPoint(camera, clickScreenPos, checkPoint)) return false;
    bool hit = false;
    Owner()->VisitSubtree(false, [&](const eng::SceneObject& o) {
        for (eng::PolygonCollider2D* p : o.GetComponents<eng::PolygonCollider2D>())
            if (p->OverlapPoint(checkPoint)) {
                hit = true;
                return false;
            }
        return true;
    });
    return hit;
}

// Scales the transform on all three axes, from its current scale toward initScale * rate. Unlike
// mapItem::ScaleTo it has no null result, which is why DoClickAni chains on it without a check.
ui::UiTweenerPtr SecMgr::ScaleTo(float rate, float seconds) {
    eng::Handle<eng::Transform> t(GetTransform());
    auto tween = ui::UiTween::To(GetTransform()->LocalScale(), initScale * rate, seconds);
    tween->SetTarget(this).OnUpdate([t](ui::UiTweener& tw) {
        if (eng::Transform* tr = t.Get()) tr->SetLocalScale(tw.Value());
    });
    return tween;
}

ui::UiTweenerPtr SecMgr::DoDownAni() {
    return ScaleTo(downScaleRate, downAniTime);
}

ui::UiTweenerPtr SecMgr::DoUpAni() {
    return ScaleTo(upScaleRate, upAniTime);
}

ui::UiTweenerPtr SecMgr::DoClickAni() {
    eng::Handle<SecMgr> self(this);
    DoDownAni()->OnComplete([self](ui::UiTweener&) {
        if (SecMgr* s = self.Get()) s->DoUpAni();
    });
    // Runs from 0 to 0 purely as a timer the caller can wait on; with the default times it lasts
    // 0.05 + 0.05 = 0.1 seconds.
    return ui::UiTween::To(0.0f, 0.0f, downAniTime + upAniTime);
}

// The section's sprites are faded and coloured through their materials' main colour (each
// sprite renderer has a material of its own).
void SecMgr::DoVisibleAni(float endValue, float duration) {
    const float end = std::clamp(endValue, 0.0f, 1.0f);
    for (eng::SpriteRenderer* s : Sprites(*Owner())) {
        std::weak_ptr<eng::Material> weak = s->GetMaterial();
        // Each sprite starts from its own alpha, so sprites of different opacity still reach the
        // end value together.
        ui::UiTween::To(s->GetMaterial()->GetMainColor().a, end, duration)
            ->SetTarget(s)
            .OnUpdate([weak](ui::UiTweener& t) {
                if (auto m = weak.lock()) {
                    // The colour is read afresh at each step and only its alpha replaced, so a
                    // SetColor call during the fade keeps its red, green and blue.
                    eng::Color c = m->GetMainColor();
                    c.a = t.Value().x;
                    m->SetMainColor(c);
                }
            });
    }
}

// Replaces the whole main colour, alpha included, so it also overrides the opacity left by an
// earlier DoVisibleAni.
void SecMgr::SetColor(const std::string& colorString) {
    eng::Color c;
    eng::Color::TryParseHtmlString(colorString, c);
    for (eng::SpriteRenderer* s : Sprites(*Owner())) s->GetMaterial()->SetMainColor(c);
}

// --- UIPanelClickMgr ---

bool UIPanelClickMgr::Isclick(const Vector3& clickScreenPos) {
    Vector2 p;
    if (!WorldPoint(MapMgr::MainCamera(), clickScreenPos, p)) return false;
    // A point that misses the polygon is still tested against the box, so with both colliders
    // present a hit on either one counts.
    if (auto* polygon = Owner()->GetComponent<eng::PolygonCollider2D>();
        polygon && polygon->OverlapPoint(p))
        return true;
    auto* box = Owner()->GetComponent<eng::BoxCollider2D>();
    return box && box->OverlapPoint(p);
}

// --- MainRay ---

void MainRay::DeclareFields(eng::FieldList<MainRay>& f) {
    f.Add("mainUI", &MainRay::mainUI);
}

// Does its work only in an update where pointer button 0 was released. The ray meets 3D colliders,
// not the 2D outlines the other classes test, and lastTitle keeps its old value unless the hit
// object has a panel whose root holds a button named "n0".
void MainRay::OnUpdate() {
    if (!eng::Input::GetPointerButtonUp(0)) return;
    eng::Camera* camera = MapMgr::MainCamera();
    if (!camera) return;
    const Vector2 pointer = eng::Input::PointerPosition();
    eng::RaycastHit hit;
    if (!eng::Physics3D::Raycast(camera->ScreenPointToRay(Vector3{pointer.x, pointer.y, 0}), hit))
        return;
    eng::Collider* collider = hit.collider.Get();
    auto* panel = collider->Owner()->GetComponentInChildren<ui::UIPanel>();
    ui::UiComponent* root = panel ? panel->ui() : nullptr;
    auto* button = root ? dynamic_cast<ui::UiButton*>(root->GetChild("n0")) : nullptr;
    if (!button) return;
    lastTitle = button->Title();
    eng::Log::Info(lastTitle);
}

}  // namespace corvanta
