/*
 * Switches an NPC between its two looks, tests points against its collider and writes its name
 * into its label. The collider and the label are looked up on first need and then kept. A lookup
 * that finds nothing is repeated at the next call.
 */
#include "sea/SeaNpcObj.h"

#include "platform/engine/scene/SceneObject.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UiWidgets.h"

namespace corvanta {

namespace eng = platform::engine;
namespace ui = platform::ui;

void SeaNpcObj::DeclareFields(eng::FieldList<SeaNpcObj>& f) {
    f.Add("notOpenState", &SeaNpcObj::notOpenState)
        .Add("hasOpenState", &SeaNpcObj::hasOpenState)
        .Add("npcId", &SeaNpcObj::npcId)
        .Add("npcCollider", &SeaNpcObj::npcCollider)
        .Add("_hasOpne", &SeaNpcObj::_hasOpne);
}

void SeaNpcObj::setNpcOpen(bool value) {
    _hasOpne = value;
    if (eng::Transform* t = notOpenState.Get()) t->Owner()->SetActive(!value);
    if (eng::Transform* t = hasOpenState.Get()) t->Owner()->SetActive(value);
}

bool SeaNpcObj::CheckPos(float x, float y) {
    if (!npcCollider) npcCollider = Owner()->GetComponent<eng::BoxCollider2D>();
    eng::BoxCollider2D* box = npcCollider.Get();
    if (!box) return false;
    checkPoint = eng::Vector2(x, y);
    return box->OverlapPoint(checkPoint);
}

ui::UiComponent* SeaNpcObj::getComponent() {
    // Held weakly, so a label that was destroyed or disposed is noticed here and searched for
    // again.
    if (auto kept = _mainView.lock(); kept && !kept->Disposed()) return kept.get();
    _mainView.reset();
    for (ui::UIPanel* panel : Owner()->GetComponentsInChildren<ui::UIPanel>()) {
        // A panel hidden by itself or by a parent is passed over, so the search can fail now and
        // succeed once the panel is active.
        if (!panel->Owner()->ActiveInHierarchy()) continue;
        ui::UiComponent* root = panel->ui();
        if (!root) continue;
        _mainView = std::static_pointer_cast<ui::UiComponent>(root->shared_from_this());
        return root;
    }
    return nullptr;
}

void SeaNpcObj::SetNpcName(const std::string& name) {
    ui::UiComponent* root = getComponent();
    // The name is not stored, so without a label this call has no effect and must be made again
    // later.
    if (!root) return;
    if (auto* title = dynamic_cast<ui::UiTextField*>(root->GetChild("title"))) title->SetText(name);
}

}  // namespace corvanta
