// The message the facade sends: a name fixed at construction, a body and a type that may change.
#pragma once

#include <any>
#include <optional>
#include <string>

#include "core/IMessage.h"

namespace corvanta {

class Message : public IMessage {
  public:
    explicit Message(std::string name, std::any body = {},
                     std::optional<std::string> type = std::nullopt);

    const std::string& Name() const override { return m_name; }
    const std::any& Body() const override { return m_body; }
    void SetBody(std::any body) override { m_body = std::move(body); }
    const std::optional<std::string>& Type() const override { return m_type; }
    void SetType(std::optional<std::string> type) override { m_type = std::move(type); }

    // "Notification Name: <name>\nBody:<body text or null>"
    std::string ToString() const override;

  private:
    std::string m_name;
    std::any m_body;
    std::optional<std::string> m_type;
};

}  // namespace corvanta
