/*
 * Keeps Lua values in order and checks each index and value before the vector is touched, so a
 * refused call changes nothing. Add, Set and Insert share the kind check, and the indexed calls
 * share one range check with a limit the caller picks.
 */
#include "scripting/UtilList.h"

#include <stdexcept>

namespace corvanta {

using platform::lua::LuaValue;

void UtilList::CheckValue(const LuaValue& value) const {
    if (kind_ == Kind::String && !value.IsString())
        throw std::invalid_argument("a list of strings takes only strings");
}

// The limit is exclusive. With three items Get accepts 0 to 2, while Insert passes Count() + 1 and
// so accepts 3, which appends.
void UtilList::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit)
        throw std::out_of_range("index " + std::to_string(index) + " is out of range (count " +
                                std::to_string(Count()) + ")");
}

void UtilList::Add(LuaValue value) {
    CheckValue(value);
    items_.push_back(std::move(value));
}

const LuaValue& UtilList::Get(int index) const {
    CheckIndex(index, Count());
    return items_[index];
}

void UtilList::Set(int index, LuaValue value) {
    CheckIndex(index, Count());
    CheckValue(value);
    items_[index] = std::move(value);
}

void UtilList::Insert(int index, LuaValue value) {
    CheckIndex(index, Count() + 1);
    CheckValue(value);
    items_.insert(items_.begin() + index, std::move(value));
}

void UtilList::RemoveAt(int index) {
    CheckIndex(index, Count());
    items_.erase(items_.begin() + index);
}

bool UtilList::Remove(const LuaValue& value) {
    const int i = IndexOf(value);
    if (i < 0) return false;
    // Later equal items stay: removing a from a, b, a leaves b, a.
    items_.erase(items_.begin() + i);
    return true;
}

int UtilList::IndexOf(const LuaValue& value) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == value) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> UtilList::Strings() const {
    std::vector<std::string> out;
    for (const LuaValue& v : items_)
        if (v.IsString()) out.push_back(v.AsString());
    return out;
}

}  // namespace corvanta
