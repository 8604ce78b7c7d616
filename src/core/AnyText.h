// Text forms of loosely typed values (message bodies, notice parameters) for log lines and
// diagnostics. Common value types print their value; anything else prints its type name.
#pragma once

#include <any>
#include <string>
#include <typeinfo>

namespace corvanta {

// "null" for an empty value; strings as they are; numbers in their shortest exact form; "true" /
// "false"; lists of values as "[a, b]"; other types as their readable C++ type name.
std::string ToText(const std::any& value);

// A readable (demangled) name of a C++ type.
std::string TypeDisplayName(const std::type_info& type);

}  // namespace corvanta
