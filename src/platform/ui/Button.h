// A clickable button: listeners added to its click event run, in order, when it is clicked
// (by a touch on the UI, a test or a script).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::platform::ui {

using engine::Behaviour;
using engine::FieldList;

class Button final : public Behaviour {
    CORVANTA_COMPONENT(Button, Behaviour)
  public:
    using Listener = std::function<void()>;

    bool interactable = true;

    // Answers an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }

    // Runs every listener when the button is interactable, enabled and on an active object.
    // Answers whether the click was delivered.
    bool Click();

    static void DeclareFields(FieldList<Button>& f);

  private:
    int nextId_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace corvanta::platform::ui
