// A view receives the messages whose names it registered for with the controller. Messages may
// be sent from a worker thread, so OnMessage may run there.
#pragma once

#include "core/IMessage.h"

namespace corvanta {

class IView {
  public:
    virtual ~IView() = default;
    virtual void OnMessage(const MessagePtr& message) = 0;
};

}  // namespace corvanta
