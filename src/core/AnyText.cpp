/*
 * Turns a std::any into text by trying one concrete type after another. std::any_cast matches the
 * exact stored type, without conversions, so a type that is not listed falls through to its
 * demangled name. Lists and NotiData call ToText again for their contents, which lets nested
 * values print in the same form.
 */
#include "core/AnyText.h"

#include <cxxabi.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/NotiData.h"

namespace corvanta {
namespace {

template <class T>
std::string Number(T value) {
    char buffer[64];
    // The result is not checked for errors because 64 characters exceed the longest shortest-form
    // text of the number types listed in ToText.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <class T>
bool TryNumber(const std::any& value, std::string& out) {
    if (const T* v = std::any_cast<T>(&value)) {
        out = Number(*v);
        return true;
    }
    return false;
}

template <class... Ts>
bool AnyNumber(const std::any& value, std::string& out) {
    // The fold stops at the first type that matches; out stays untouched when none does.
    return (TryNumber<Ts>(value, out) || ...);
}

template <class T>
std::string List(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        // Wrapping an element that is already a std::any copies it instead of nesting it, so
        // ToText sees the inner value. A vector holding 1 and 2 gives "[1, 2]", an empty one "[]".
        out += ToText(std::any(items[i]));
    }
    return out + "]";
}

}  // namespace

std::string TypeDisplayName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter. If demangling fails,
    // the raw type name is returned.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string ToText(const std::any& value) {
    if (!value.has_value()) return "null";
    if (auto* s = std::any_cast<std::string>(&value)) return *s;
    if (auto* s = std::any_cast<std::string_view>(&value)) return std::string(*s);
    // A null C string prints as "null", since building a std::string from it would be undefined.
    if (auto* s = std::any_cast<const char*>(&value)) return *s ? std::string(*s) : "null";
    if (auto* s = std::any_cast<char*>(&value)) return *s ? std::string(*s) : "null";
    if (auto* b = std::any_cast<bool>(&value)) return *b ? "true" : "false";
    if (auto* c = std::any_cast<char>(&value)) return std::string(1, *c);
    if (value.type() == typeid(std::nullptr_t)) return "null";
    std::string out;
    // signed char and unsigned char print as numbers, while a plain char has already been returned
    // as a character.
    if (AnyNumber<int, unsigned, long, unsigned long, long long, unsigned long long, short,
                  unsigned short, signed char, unsigned char, float, double>(value, out))
        return out;
    if (auto* list = std::any_cast<std::vector<std::any>>(&value)) return List(*list);
    if (auto* list = std::any_cast<std::vector<std::string>>(&value)) return List(*list);
    if (auto* list = std::any_cast<std::vector<int>>(&value)) return List(*list);
    if (auto* list = std::any_cast<std::vector<double>>(&value)) return List(*list);
    if (auto* data = std::any_cast<NotiData>(&value))
        return "NotiData(" + data->evName + ", " + ToText(data->evParam) + ")";
    return TypeDisplayName(value.type());
}

}  // namespace corvanta
