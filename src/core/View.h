// The base of components that listen to controller messages. OnMessage may be called from a
// worker thread; a view that touches scene objects or Lua must hand the message to the main
// thread first.
#pragma once

#include "core/Base.h"
#include "core/IView.h"

namespace corvanta {

class View : public Base, public IView {
    CORVANTA_COMPONENT(View, Base)
  public:
    using Base::OnMessage;  // the engine's message-by-name hook
    void OnMessage(const MessagePtr& message) override;
};

}  // namespace corvanta
