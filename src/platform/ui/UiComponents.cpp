/*
 * Hands Button and UIPanel to the engine's component registry; another UI component type needs its
 * own Register call here.
 */
#include "platform/ui/UiComponents.h"

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIPanel.h"

namespace corvanta::platform::ui {

void RegisterUiComponents() {
    engine::ComponentRegistry::Register<Button>();
    engine::ComponentRegistry::Register<UIPanel>();
}

}  // namespace corvanta::platform::ui
