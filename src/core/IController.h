// The command dispatcher: message names map either to a command type, created per message, or
// to the views that listen to them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/CommandType.h"
#include "core/IMessage.h"
#include "core/IView.h"

namespace corvanta {

class IController {
  public:
    virtual ~IController() = default;
    virtual void RegisterCommand(const std::string& name, CommandType type) = 0;
    virtual void RegisterViewCommand(const std::shared_ptr<IView>& view,
                                     const std::vector<std::string>& names) = 0;
    virtual void ExecuteCommand(const MessagePtr& message) = 0;
    virtual void RemoveCommand(const std::string& name) = 0;
    virtual void RemoveViewCommand(const std::shared_ptr<IView>& view,
                                   const std::vector<std::string>& names) = 0;
    virtual bool HasCommand(const std::string& name) = 0;
};

}  // namespace corvanta
