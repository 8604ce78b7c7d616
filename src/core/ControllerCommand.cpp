#include "core/ControllerCommand.h"

namespace corvanta {

void ControllerCommand::Execute(const MessagePtr& /*message*/) {}

}  // namespace corvanta
