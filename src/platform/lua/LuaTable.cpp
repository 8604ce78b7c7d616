/*
 * Does table access from C++ inside small C functions run by ProtectedCall, so an error raised by
 * a metamethod reaches the caller as an exception. ProtectedGet and ProtectedSet copy the table
 * and operands above such a function, call it, then tidy the stack; GetFunction builds on the
 * read. GetFunction and Length resolve their state through Need, which throws when there is none.
 */
#include "platform/lua/LuaTable.h"

#include "platform/lua/LuaCall.h"
#include "platform/lua/LuaException.h"
#include "platform/lua/LuaValue.h"

namespace corvanta::platform::lua {

namespace {

int GetBody(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

int SetBody(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

lua_State* Need(const LuaTable& t) {
    lua_State* L = t.State();
    if (!L) throw LuaException("attempt to use an empty table reference or one of a closed state");
    return L;
}

}  // namespace

// Anything but a table stays empty (see LuaFunction's constructor).
LuaTable::LuaTable(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TTABLE) LuaRef::operator=(LuaRef(L, index));
}

LuaTable LuaTable::Create(lua_State* L) {
    lua_newtable(L);
    LuaTable t(L, -1);
    lua_pop(L, 1);
    return t;
}

void LuaTable::ProtectedGet(lua_State* L, int tableIndex) {
    // A relative index must become absolute before the pushes below shift it: with 5 slots in use,
    // -2 becomes 5 - 2 + 1 = 4. Pseudo-indices such as LUA_REGISTRYINDEX do not move and stay as
    // they are.
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX)
        tableIndex = lua_gettop(L) + tableIndex + 1;
    lua_pushcfunction(L, &GetBody);
    lua_pushvalue(L, tableIndex);
    lua_pushvalue(L, -3);
    ProtectedCall(L, 2, 1);
    lua_remove(L, -2);
}

void LuaTable::ProtectedSet(lua_State* L, int tableIndex) {
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX)
        tableIndex = lua_gettop(L) + tableIndex + 1;
    lua_pushcfunction(L, &SetBody);
    lua_pushvalue(L, tableIndex);
    // The function and the table now lie above key and value, so -4 is the key; once its copy is
    // pushed, the same -4 is the value.
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    ProtectedCall(L, 3, 0);
    lua_pop(L, 2);
}

LuaFunction LuaTable::GetFunction(const std::string& name) const {
    lua_State* L = Need(*this);
    const int top = lua_gettop(L);
    Push(L);
    lua_pushlstring(L, name.data(), name.size());
    try {
        ProtectedGet(L, -2);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    LuaFunction f(L, -1);
    lua_settop(L, top);
    return f;
}

int LuaTable::Length() const {
    lua_State* L = Need(*this);
    Push(L);
    const int n = static_cast<int>(lua_objlen(L, -1));
    lua_pop(L, 1);
    return n;
}

}  // namespace corvanta::platform::lua
