#include "sea/SeaNpcObj.h"

#include "platform/engine/scene/SceneObject.h"

namespace corvanta {

namespace eng = platform::engine;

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

eng::Component* SeaNpcObj::getComponent() {
    return _mainView.Get();
}

void SeaNpcObj::SetNpcName(const std::string& /*name*/) {
    // The label is a UI panel's "title" field; without a panel there is nothing to write.
    if (!getComponent()) return;
}

}  // namespace corvanta
