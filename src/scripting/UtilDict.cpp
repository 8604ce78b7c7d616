/*
 * Keeps Lua values under string keys and holds them to the kind chosen at construction. Add and
 * Set both pass the value through Checked before the map changes, so a refused value leaves the
 * dictionary as it was.
 */
#include "scripting/UtilDict.h"

#include <cmath>
#include <stdexcept>

namespace corvanta {

using platform::lua::LuaValue;

LuaValue UtilDict::Checked(LuaValue value) const {
    switch (kind_) {
        case Kind::String:
            if (!value.IsString())
                throw std::invalid_argument("a dictionary of strings takes only strings");
            break;
        case Kind::Int: {
            const double d = value.AsNumber();
            // NaN fails the trunc test because it never equals itself, and infinities fail the
            // range test. So 7.0 passes, while 7.5 and 2147483648 are refused.
            if (!value.IsNumber() || std::trunc(d) != d || d < -2147483648.0 || d > 2147483647.0)
                throw std::invalid_argument(
                    "a dictionary of integers takes only whole numbers in the 32-bit range");
            break;
        }
        case Kind::Object:
            break;
    }
    return value;
}

void UtilDict::Add(const std::string& key, LuaValue value) {
    // Tested first because emplace would silently keep the old value under a key that exists.
    if (ContainsKey(key))
        throw std::invalid_argument("the key '" + key + "' is already in the dictionary");
    items_.emplace(key, Checked(std::move(value)));
}

void UtilDict::Set(const std::string& key, LuaValue value) {
    items_.insert_or_assign(key, Checked(std::move(value)));
}

const LuaValue& UtilDict::Get(const std::string& key) const {
    auto it = items_.find(key);
    if (it == items_.end())
        throw std::out_of_range("the key '" + key + "' is not in the dictionary");
    return it->second;
}

// In an object dictionary a stored nil looks the same as a missing key; ContainsKey tells them
// apart.
LuaValue UtilDict::TryGet(const std::string& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? LuaValue() : it->second;
}

std::vector<std::string> UtilDict::Keys() const {
    std::vector<std::string> out;
    out.reserve(items_.size());
    for (const auto& [k, v] : items_) out.push_back(k);
    return out;
}

}  // namespace corvanta
