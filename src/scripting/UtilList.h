// A list that scripts build (through Util's collection factories) and hand to host calls: values
// in order, either strings only or any Lua value. Indices are 0-based, as host lists are.
#pragma once

#include <string>
#include <vector>

#include "platform/lua/LuaValue.h"

namespace corvanta {

class UtilList {
  public:
    enum class Kind { Object, String };

    explicit UtilList(Kind kind = Kind::Object) : kind_(kind) {}

    Kind GetKind() const { return kind_; }
    int Count() const { return static_cast<int>(items_.size()); }

    // A list of strings takes strings only; anything else is an error (std::invalid_argument).
    void Add(platform::lua::LuaValue value);
    // Out of range indices are errors (std::out_of_range); Insert also takes Count().
    const platform::lua::LuaValue& Get(int index) const;
    void Set(int index, platform::lua::LuaValue value);
    void Insert(int index, platform::lua::LuaValue value);
    void RemoveAt(int index);
    // The first equal value (tables, functions and objects by identity); whether one was found.
    bool Remove(const platform::lua::LuaValue& value);
    bool Contains(const platform::lua::LuaValue& value) const { return IndexOf(value) >= 0; }
    // -1 when absent.
    int IndexOf(const platform::lua::LuaValue& value) const;
    void Clear() { items_.clear(); }

    const std::vector<platform::lua::LuaValue>& Items() const { return items_; }
    // The string items in order (a list of objects contributes its strings only).
    std::vector<std::string> Strings() const;

  private:
    void CheckValue(const platform::lua::LuaValue& value) const;
    void CheckIndex(int index, int limit) const;

    Kind kind_;
    std::vector<platform::lua::LuaValue> items_;
};

}  // namespace corvanta
