// A named message of the controller: its name, an optional body of any type and an optional type
// text. Messages are shared, so a view may keep one to handle it later on the main thread.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

namespace corvanta {

class IMessage {
  public:
    virtual ~IMessage() = default;
    virtual const std::string& Name() const = 0;
    // An empty value stands for "no body".
    virtual const std::any& Body() const = 0;
    virtual void SetBody(std::any body) = 0;
    // No value stands for "no type".
    virtual const std::optional<std::string>& Type() const = 0;
    virtual void SetType(std::optional<std::string> type) = 0;
    virtual std::string ToString() const = 0;
};

using MessagePtr = std::shared_ptr<IMessage>;

}  // namespace corvanta
