/*
 * Keeps a Lua value alive through a registry slot shared by the copies of a reference. The token
 * shared with the runtime tells whether the state is still open, so a release that comes after
 * closing leaves the registry alone.
 */
#include "platform/lua/LuaRef.h"

#include <stdexcept>

#include "platform/lua/LuaRuntime.h"

namespace corvanta::platform::lua {

LuaRef::Slot::Slot(std::shared_ptr<StateToken> t, int r) : token(std::move(t)), ref(r) {
    ++token->liveRefs;
}

LuaRef::Slot::~Slot() {
    --token->liveRefs;
    if (token->open) luaL_unref(token->L, LUA_REGISTRYINDEX, ref);
}

LuaRef::LuaRef(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return;
    LuaRuntime* runtime = LuaRuntime::From(L);
    if (!runtime) throw std::logic_error("reference taken in a state without a runtime");
    lua_pushvalue(L, index);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    slot_ = std::make_shared<Slot>(runtime->Token(), ref);
}

void LuaRef::Push(lua_State* L) const {
    if (IsValid()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    } else {
        lua_pushnil(L);
    }
}

bool LuaRef::operator==(const LuaRef& other) const {
    if (slot_ == other.slot_) return true;
    lua_State* L = State();
    // Two references that are empty or closed count as equal; a live one differs from both kinds.
    if (!L || other.State() != L) return !IsValid() && !other.IsValid();
    Push(L);
    other.Push(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

}  // namespace corvanta::platform::lua
