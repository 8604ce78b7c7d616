#include "core/Message.h"

#include "core/AnyText.h"

namespace corvanta {

Message::Message(std::string name, std::any body, std::optional<std::string> type)
    : m_name(std::move(name)), m_body(std::move(body)), m_type(std::move(type)) {}

std::string Message::ToString() const {
    // ToText answers "null" for an empty body.
    return "Notification Name: " + m_name + "\nBody:" + ToText(m_body);
}

}  // namespace corvanta
