// A reference to a Lua table: module tables, script instances bound to scene objects, option
// tables handed to the host. Reads and writes honour metamethods and run protected, so a
// failing __index arrives as LuaException rather than a panic.
#pragma once

#include <functional>
#include <string>

#include "platform/lua/LuaFunction.h"

namespace corvanta::platform::lua {

class LuaValue;

class LuaTable : public LuaRef {
  public:
    LuaTable() = default;
    // Takes the table at `index`; any other value gives an empty reference.
    LuaTable(lua_State* L, int index);
    explicit LuaTable(LuaRef ref) : LuaRef(std::move(ref)) {}
    // A new empty table in the state of `L`.
    static LuaTable Create(lua_State* L);

    template <class T = LuaValue, class K>
    T Get(const K& key) const;
    template <class K, class V>
    void Set(const K& key, const V& value) const;
    // t[name] when it is a function, else an empty reference.
    LuaFunction GetFunction(const std::string& name) const;
    // The length operator without metamethods (lua_objlen).
    int Length() const;

    // Pushes t[key] for the key on top of the stack, protected (replaces the key).
    static void ProtectedGet(lua_State* L, int tableIndex);
    // t[key] = value for key and value on top of the stack, protected (pops both).
    static void ProtectedSet(lua_State* L, int tableIndex);
};

}  // namespace corvanta::platform::lua
