// The panel-style script component: it calls the functions of the Lua module named exactly like
// its object, and keeps the button click handlers that scripts register.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/View.h"
#include "platform/lua/LuaFunction.h"

namespace corvanta::platform::engine {
class SceneObject;
}

namespace corvanta {

class LuaBehaviour : public View {
    CORVANTA_COMPONENT(LuaBehaviour, View)
  public:
    // Stores the handler under the object's name and adds a click listener to the object's
    // button that calls it with the object. A second handler under the same name is an error.
    void AddClick(platform::engine::SceneObject* go, const platform::lua::LuaFunction& luafunc);
    void RemoveClick(platform::engine::SceneObject* go);
    void ClearClick();
    std::size_t ClickCount() const { return buttons.size(); }

    void OnClick();
    void OnClickEvent(platform::engine::SceneObject* go);

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

    // The bundle a panel object's name stands for: lower case, every "panel" removed.
    static std::string BundleNameOf(const std::string& objectName);

  private:
    // The listeners on the buttons see the handlers weakly, so a removed handler is released at
    // once and its listener then calls nothing.
    std::map<std::string, std::shared_ptr<platform::lua::LuaFunction>> buttons;
};

}  // namespace corvanta
