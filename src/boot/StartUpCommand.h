// The one-shot start-up: registers the socket command and adds the eleven managers to the
// "GameManager" object in their fixed order, each creation hook seeing only the managers before
// it.
#pragma once

#include "core/ControllerCommand.h"

namespace corvanta {

class StartUpCommand : public ControllerCommand {
  public:
    void Execute(const MessagePtr& message) override;
};

}  // namespace corvanta
