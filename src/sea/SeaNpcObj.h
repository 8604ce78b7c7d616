// An NPC placed on the sea (a ship, island or event the player can tap): its id, whether it is
// open, the label that shows its name, and whether a world point lies on it.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta::platform::ui {
class UiComponent;
}

namespace corvanta {

class SeaNpcObj : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(SeaNpcObj, platform::engine::Behaviour)
  public:
    platform::engine::Handle<platform::engine::Transform> notOpenState;
    platform::engine::Handle<platform::engine::Transform> hasOpenState;
    std::string npcId;
    // The tap area: the object's own box collider, taken on first use.
    platform::engine::Handle<platform::engine::BoxCollider2D> npcCollider;
    platform::engine::Vector2 checkPoint;  // the last point tested
    bool _hasOpne = false;

    void SetNpcId(const std::string& id) { npcId = id; }
    const std::string& GetNpcId() const { return npcId; }
    // Shows the open or the not-open look (each only when set).
    void setNpcOpen(bool value);
    bool hasOpne() const { return _hasOpne; }
    // Whether the world point (x, y) lies inside the NPC's box collider; false without one.
    bool CheckPos(float x, float y);
    // The root of the NPC's label: the UI of the first active UI panel at or below the NPC,
    // kept once found; null while there is none.
    platform::ui::UiComponent* getComponent();
    std::shared_ptr<platform::ui::UiComponent> Label() {
        getComponent();
        return _mainView.lock();
    }
    // Writes `name` into the label's "title" text field when there is one.
    void SetNpcName(const std::string& name);

    static void DeclareFields(platform::engine::FieldList<SeaNpcObj>& f);

  private:
    std::weak_ptr<platform::ui::UiComponent> _mainView;
};

}  // namespace corvanta
