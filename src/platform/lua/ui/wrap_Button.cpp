// Corvanta.Button: the clickable button component. A listener added from Lua holds only its
// function: it neither keeps the button or its object alive nor runs once the state has closed.
#include <stdexcept>

#include "platform/lua/engine/EngineWrap.h"
#include "platform/ui/Button.h"

namespace corvanta::platform::lua::engine_wrap {

using ui::Button;

void RegisterLua_Button(LuaModule& m) {
    m.Class<Button, engine::Behaviour>("Button")
        .Field("interactable", &Button::interactable)
        // Answers whether the click was delivered (interactable, enabled, on an active object).
        .Method("Click", &Button::Click)
        // Answers the id RemoveListener takes. A failing listener is logged; the others still run.
        .Method("AddListener",
                [](Button& button, LuaFunction fn) {
                    if (!fn) throw std::runtime_error("Button.AddListener: a function is needed");
                    return button.AddListener([fn = std::move(fn)] {
                        if (fn.IsValid()) fn.Call();
                    });
                })
        .Method("RemoveListener", &Button::RemoveListener)
        .Method("RemoveAllListeners", &Button::RemoveAllListeners)
        .Property("listenerCount", &Button::ListenerCount);
}

}  // namespace corvanta::platform::lua::engine_wrap
