// The base of the host's commands; on its own it does nothing with a message.
#pragma once

#include "core/ICommand.h"

namespace corvanta {

class ControllerCommand : public ICommand {
  public:
    void Execute(const MessagePtr& message) override;
};

}  // namespace corvanta
