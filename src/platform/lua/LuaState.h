// The Lua virtual machine of the process: a LuaJIT state with the standard libraries, the
// native modules and the binding runtime. Chunks are read through a chunk reader (the script
// loader plugs its bundle lookup in), which also serves `require`; nothing else is searched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/LuaModule.h"

namespace corvanta::platform::lua {

class LuaState {
  public:
    using ChunkReader = LuaRuntime::ChunkReader;

    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Closes the state; references into it become empty, and a second Close does nothing.
    void Close();
    bool IsOpen() const { return L_ != nullptr; }
    // The main thread; null after Close.
    lua_State* L() const { return L_; }
    LuaRuntime& Runtime() const;

    // Runs source text; the chunk name appears in messages as [string "chunkName"].
    std::vector<LuaValue> DoString(std::string_view code,
                                   const std::string& chunkName = "LuaState.DoString");
    // Runs the chunk the reader gives for `fileName` (or the file itself when no reader is set).
    std::vector<LuaValue> DoFile(const std::string& fileName);
    // Compiles source text or LuaJIT bytecode without running it.
    LuaFunction LoadBuffer(std::string_view bytes, const std::string& chunkName);
    // require(name)
    LuaValue Require(const std::string& name);
    // The reader behind DoFile and `require`: the bytes of a chunk by name, or nullopt.
    void SetChunkReader(ChunkReader reader);
    // The bytes the reader gives for `fileName`, if any.
    std::optional<std::vector<std::uint8_t>> ReadChunk(const std::string& fileName) const;

    // Runs the support scripts' start-up chunk ("core/Startup"): value types, events,
    // coroutine helpers, JSON helper.
    void Start();

    template <class T = LuaValue>
    T GetGlobal(const std::string& name) const {
        detail::StackRestore restore{L_, lua_gettop(Need())};
        lua_pushlstring(L_, name.data(), name.size());
        LuaTable::ProtectedGet(L_, LUA_GLOBALSINDEX);
        try {
            return Stack<T>::Check(L_, -1);
        } catch (const LuaArgError& e) {
            throw LuaException("bad global '" + name + "' (" + e.Detail() + ")");
        }
    }
    template <class T>
    void SetGlobal(const std::string& name, const T& value) {
        detail::StackRestore restore{L_, lua_gettop(Need())};
        lua_pushlstring(L_, name.data(), name.size());
        lua::Push(L_, value);
        LuaTable::ProtectedSet(L_, LUA_GLOBALSINDEX);
    }
    // The function or table at a dotted global path ("Event.Brocast"); a missing one is logged
    // as an error and answered with an empty reference.
    LuaFunction GetFunction(const std::string& path) const;
    LuaTable GetTable(const std::string& path) const;

    // Publication: the module table at a dotted path, or the globals.
    LuaModule Module(const std::string& path) { return LuaModule(Need(), path); }
    LuaModule Globals() { return LuaModule(Need(), ""); }

    // One full garbage collection.
    void Collect();
    // Registry slots held by LuaRef/LuaFunction/LuaTable objects right now.
    int LiveReferences() const { return token_ ? token_->liveRefs : 0; }
    const std::shared_ptr<StateToken>& Token() const { return token_; }

  private:
    lua_State* Need() const;
    // Leaves the value at a dotted path on the stack (nil when a step is missing).
    void PushPath(const std::string& path) const;

    lua_State* L_ = nullptr;
    std::unique_ptr<LuaRuntime> runtime_;
    std::shared_ptr<StateToken> token_;
};

}  // namespace corvanta::platform::lua
