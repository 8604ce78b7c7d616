#include "platform/ui/UiComponents.h"

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/ui/Button.h"

namespace corvanta::platform::ui {

void RegisterUiComponents() {
    engine::ComponentRegistry::Register<Button>();
}

}  // namespace corvanta::platform::ui
