// A dictionary keyed by strings that scripts build (through Util's collection factories) and
// hand to host calls: to strings, to 32-bit integers, or to any Lua value. Keys are kept in
// sorted order, so walking one gives the same order on every run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/lua/LuaValue.h"

namespace corvanta {

class UtilDict {
  public:
    enum class Kind { Object, String, Int };

    explicit UtilDict(Kind kind = Kind::Object) : kind_(kind) {}

    Kind GetKind() const { return kind_; }
    int Count() const { return static_cast<int>(items_.size()); }

    // A value of the wrong kind is an error (std::invalid_argument): a string dictionary takes
    // strings, an integer one whole numbers in the 32-bit range.
    // Add refuses a key that is already there; Set adds or replaces.
    void Add(const std::string& key, platform::lua::LuaValue value);
    void Set(const std::string& key, platform::lua::LuaValue value);
    // A missing key is an error (std::out_of_range).
    const platform::lua::LuaValue& Get(const std::string& key) const;
    // Nil when missing.
    platform::lua::LuaValue TryGet(const std::string& key) const;
    bool ContainsKey(const std::string& key) const { return items_.count(key) != 0; }
    bool Remove(const std::string& key) { return items_.erase(key) != 0; }
    void Clear() { items_.clear(); }
    std::vector<std::string> Keys() const;

    const std::map<std::string, platform::lua::LuaValue>& Items() const { return items_; }

  private:
    platform::lua::LuaValue Checked(platform::lua::LuaValue value) const;

    Kind kind_;
    std::map<std::string, platform::lua::LuaValue> items_;
};

}  // namespace corvanta
