// A command handles one message. The controller creates a fresh command for every message sent
// under the command's name and drops it afterwards, so commands keep no state between messages.
#pragma once

#include "core/IMessage.h"

namespace corvanta {

class ICommand {
  public:
    virtual ~ICommand() = default;
    virtual void Execute(const MessagePtr& message) = 0;
};

}  // namespace corvanta
