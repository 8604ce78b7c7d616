/*
 * Keeps click listeners as pairs of id and function, in the order they were added, and runs a copy
 * of that list on each click.
 */
#include "platform/ui/Button.h"

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::ui {

using engine::Handle;
using engine::Log;

void Button::DeclareFields(FieldList<Button>& f) {
    f.Add("interactable", &Button::interactable);
}

int Button::AddListener(Listener listener) {
    // Ids count up and aren't handed out again after a removal, so a stale id doesn't hit a later
    // listener.
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Button::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    // A listener may add or remove listeners; the click goes to those present when it began.
    auto listeners = listeners_;
    Handle<Button> self(this);
    for (auto& [id, listener] : listeners) {
        // A listener may destroy the button; the rest are then skipped, and the loop uses only
        // locals.
        if (!self) break;
        try {
            listener();
        } catch (const std::exception& e) {
            Log::Error(std::string("Button click listener failed: ") + e.what());
        }
    }
    return true;
}

}  // namespace corvanta::platform::ui
