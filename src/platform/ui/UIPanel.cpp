/*
 * Builds a panel's UI on demand and keeps it placed over its scene object. Enabling and the late
 * update both go through ui(), so a panel whose package arrives later appears in the first late
 * update that finds it. A new root passes through Attach, which sets pivot, visibility, place in
 * the layer and screen position. A list shared by the panels records each root's order, from which
 * SetSortingOrder picks the child index.
 */
#include "platform/ui/UIPanel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiStage.h"

namespace corvanta::platform::ui {

namespace {

// The sorting order of every panel root shown, by the root (a panel's own pointer is never kept,
// so a panel gone with its engine leaves nothing to reach).
struct Shown {
    std::weak_ptr<UiObject> root;
    int order;
};
std::vector<Shown>& ShownPanels() {
    static std::vector<Shown> shown;
    return shown;
}

void Remember(const std::shared_ptr<UiObject>& root, int order) {
    auto& shown = ShownPanels();
    // Drops the root's old entry along with those of destroyed roots, so a root has one entry at
    // most.
    std::erase_if(shown, [&](const Shown& s) {
        auto r = s.root.lock();
        return !r || r == root;
    });
    shown.push_back({root, order});
}

const Shown* Find(const UiObject* root) {
    for (const Shown& s : ShownPanels())
        if (auto r = s.root.lock(); r && r.get() == root) return &s;
    return nullptr;
}

}  // namespace

void UIPanel::DeclareFields(FieldList<UIPanel>& f) {
    f.Add("packageName", &UIPanel::packageName)
        .Add("componentName", &UIPanel::componentName)
        .Add("sortingOrder", &UIPanel::sortingOrder_);
}

UiComponent* UIPanel::ui() {
    // A root disposed elsewhere is let go, so the UI can be made again from the names.
    if (root_ && root_->Disposed()) root_.reset();
    if (root_) return root_.get();
    if (packageName.empty() || componentName.empty()) return nullptr;
    const std::string name = packageName + "/" + componentName;
    // A failed name is not tried again until packageName or componentName changes.
    if (name == failedName_) return nullptr;
    // A package added later (the scripts add theirs as they start) is waited for quietly.
    if (!UiPackage::GetByName(packageName)) {
        if (waitingName_ != name)
            engine::Log::Info("UIPanel: " + Owner()->Name() + " waits for the UI package " +
                              packageName);
        waitingName_ = name;
        return nullptr;
    }
    auto made =
        std::dynamic_pointer_cast<UiComponent>(UiPackage::CreateObject(packageName, componentName));
    if (!made) {
        failedName_ = name;
        engine::Log::Error("UIPanel: " + Owner()->Name() + " has no UI: no component " + name);
        return nullptr;
    }
    root_ = std::move(made);
    Attach();
    return root_.get();
}

void UIPanel::SetUI(std::shared_ptr<UiComponent> root) {
    // Setting the same root again must not dispose it.
    if (root_ && root_ != root) root_->Dispose();
    root_ = std::move(root);
    if (root_) Attach();
}

void UIPanel::Attach() {
    root_->SetPivot(0.5f, 0.5f);
    // ui() can be called while the panel is disabled; the UI is then made hidden.
    root_->SetVisible(IsActiveAndEnabled());
    SetSortingOrder(sortingOrder_);
    SyncPosition();
}

void UIPanel::SetSortingOrder(int order) {
    sortingOrder_ = order;
    if (!root_ || root_->Disposed()) return;
    UiStage* stage = UiStage::TryInstance();
    if (!stage) return;
    UiComponent& layer = stage->Layer(kStageLayer);
    // Taken out first, so that its own old place does not count in the search below.
    layer.RemoveChild(root_.get());
    Remember(root_, order);
    // Above every panel of a lower or equal order, below the higher ones.
    int index = 0;
    // With children of orders 0, 5 and 10, a new order of 5 ends at index 2, just before the 10.
    // Children without an entry do not move the index.
    for (int i = 0; i < layer.NumChildren(); ++i) {
        const Shown* other = Find(layer.GetChildAt(i));
        if (other && other->order <= order) index = i + 1;
    }
    layer.AddChildAt(root_, index);
}

void UIPanel::SyncPosition() {
    if (!root_ || root_->Disposed()) return;
    engine::Camera* camera = engine::Camera::Main();
    UiStage* stage = UiStage::TryInstance();
    if (!camera || !stage) return;
    const engine::Vector3 s = camera->WorldToScreenPoint(GetTransform()->Position());
    // Without a finite screen point the UI stays where it was.
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) return;
    const Vector2 p = stage->ScreenToStage({s.x, s.y});
    // The root's pivot is its centre, which lands on the object's point.
    root_->SetPosition(p.x - root_->Width() * 0.5f, p.y - root_->Height() * 0.5f);
}

void UIPanel::OnEnable() {
    if (UiComponent* r = ui()) {
        r->SetVisible(true);
        SyncPosition();
    }
}

void UIPanel::OnDisable() {
    // Uses root_ rather than ui(), so that hiding never builds a UI.
    if (root_ && !root_->Disposed()) root_->SetVisible(false);
}

void UIPanel::OnLateUpdate() {
    if (ui()) SyncPosition();
}

void UIPanel::OnDestroy() {
    if (root_) root_->Dispose();
    root_.reset();
}

}  // namespace corvanta::platform::ui
