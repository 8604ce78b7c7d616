// A scene object's place on the UI: a component of a UI package (or one built by code) shown
// on the stage where the main camera sees the object, centred on that point and following it
// every frame. Panels sit in their own display layer below the screens, ordered among each
// other by their sorting order (equal orders keep the order they were shown in). The UI is
// shown while the component is enabled on an active object and disposed with it.
#pragma once

#include <string>

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/ui/UiObject.h"

namespace corvanta::platform::engine {
class Camera;
}

namespace corvanta::platform::ui {

using engine::Behaviour;
using engine::FieldList;

class UIPanel final : public Behaviour {
    CORVANTA_COMPONENT(UIPanel, Behaviour)
  public:
    // The display layer of every panel (screens usually go to layer 0).
    static constexpr int kStageLayer = -10;

    std::string packageName;
    std::string componentName;

    // The root of the panel's UI, made from the package on first use; null when the package
    // or its component is missing (logged once per name).
    UiComponent* ui();
    // Shows a component built by code instead (the earlier one is disposed).
    void SetUI(std::shared_ptr<UiComponent> root);

    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order);

    // Places the UI at the object's screen point now (also done after every frame's updates).
    void SyncPosition();

    void OnEnable() override;
    void OnDisable() override;
    void OnLateUpdate() override;
    void OnDestroy() override;
    static void DeclareFields(FieldList<UIPanel>& f);

  private:
    void Attach();
    std::shared_ptr<UiComponent> root_;
    std::string failedName_, waitingName_;
    int sortingOrder_ = 0;
};

}  // namespace corvanta::platform::ui
