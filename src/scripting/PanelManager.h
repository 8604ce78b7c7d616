// Creates the framework's panels from asset bundles under the UI camera object and removes them.
// Registered as "PanelManager".
#pragma once

#include <functional>
#include <string>

#include "core/Manager.h"
#include "platform/engine/scene/Transform.h"

namespace corvanta {

class PanelManager : public Manager {
    CORVANTA_COMPONENT(PanelManager, Manager)
  public:
    // The panel object is `name` + "Panel", its bundle `name` in lower case. Nothing happens when
    // the parent already has it; otherwise it is loaded and `func` gets the copy.
    void CreatePanel(const std::string& name,
                     std::function<void(platform::engine::SceneObject*)> func);
    void ClosePanel(const std::string& name);

    // The transform of the "GuiCamera"-tagged object; null when there is none.
    platform::engine::Transform* Parent();

  private:
    platform::engine::Handle<platform::engine::Transform> parent;
};

}  // namespace corvanta
