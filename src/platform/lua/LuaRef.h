// A reference to a Lua value held in the registry, for C++ code that keeps Lua values across
// calls. Copies share one registry slot, released once when the last copy goes; after the state
// is closed the release is a no-op, so references may safely outlive their state.
#pragma once

#include <memory>

#include <lua.hpp>

namespace corvanta::platform::lua {

// Shared by a state and every reference into it.
struct StateToken {
    lua_State* L = nullptr;  // the main thread; registry slots are released through it
    bool open = true;
    int liveRefs = 0;            // registry slots held by references right now
    int handlerRef = LUA_NOREF;  // registry slot of the traceback message handler
};

class LuaRef {
  public:
    LuaRef() = default;
    // Takes the value at `index` (nil or none gives an empty reference).
    LuaRef(lua_State* L, int index);

    // Refers to a value, and its state is still open.
    bool IsValid() const { return slot_ && slot_->token->open; }
    explicit operator bool() const { return IsValid(); }
    // Pushes the value, or nil for an empty or closed reference.
    void Push(lua_State* L) const;
    // The main thread of the state, or null for an empty or closed reference.
    lua_State* State() const { return IsValid() ? slot_->token->L : nullptr; }
    void Reset() { slot_.reset(); }
    // Same Lua value (raw equality) in the same state.
    bool operator==(const LuaRef& other) const;
    // Registry slot and token, for the call fast path; the reference must be valid.
    int RegistrySlot() const { return slot_->ref; }
    const StateToken& Token() const { return *slot_->token; }

  protected:
    struct Slot {
        Slot(std::shared_ptr<StateToken> t, int r);
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        std::shared_ptr<StateToken> token;
        int ref;
    };
    std::shared_ptr<Slot> slot_;
};

}  // namespace corvanta::platform::lua
