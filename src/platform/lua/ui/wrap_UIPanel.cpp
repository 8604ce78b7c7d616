// Corvanta.UIPanel: a package's component shown on the stage at a scene object. `ui` is the
// root widget (nil while the package is missing) and may be replaced by a component built in
// Lua.
#include <memory>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/ui/UiLua.h"
#include "platform/ui/UIPanel.h"

namespace corvanta::platform::lua {

void RegisterLua_UIPanel(LuaModule& m) {
    using ui::UiComponent;
    using ui::UIPanel;
    m.Class<UIPanel, engine::Behaviour>("UIPanel")
        .Field("packageName", &UIPanel::packageName)
        .Field("componentName", &UIPanel::componentName)
        .Property("sortingOrder", &UIPanel::SortingOrder, &UIPanel::SetSortingOrder)
        .Property(
            "ui",
            [](UIPanel& p) -> std::shared_ptr<UiComponent> {
                UiComponent* root = p.ui();
                return root ? std::static_pointer_cast<UiComponent>(root->shared_from_this())
                            : nullptr;
            },
            [](UIPanel& p, std::shared_ptr<UiComponent> root) { p.SetUI(std::move(root)); })
        .Method("SyncPosition", &UIPanel::SyncPosition);
}

}  // namespace corvanta::platform::lua
