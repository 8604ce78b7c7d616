/*
 * Runs a Lua state from creation to closing. Construction opens the standard libraries and then
 * narrows them: modules load through package.preload and the chunk reader, and debug.setmetatable
 * refuses host objects. DoFile reads bytes, compiles them with LoadBuffer and calls the result,
 * while require reaches the same reader through the installed searcher. Members that need the
 * state get it through Need(), which throws once the state is closed. Close() hands a state that
 * is still executing to a per-thread list, which closes it later.
 */
#include "platform/lua/LuaState.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/Task.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/NativeModules.h"

namespace corvanta::platform::lua {

namespace {

using engine::Log;

// Lua calls this for an error raised outside any protected call and ends the process if it
// returns, so it has to leave by throwing. The error value may be something other than a string,
// in which case lua_tostring gives null.
int Panic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    throw LuaException(std::string("unprotected error in call to Lua API (") + (msg ? msg : "?") +
                       ")");
}

// The file a module name stands for: "engine.Vector3" and "engine/Vector3" both read
// "engine/Vector3"; a name ending in ".lua" is taken as it stands.
std::string ModuleFileName(const std::string& name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) return name;
    std::string file = name;
    for (char& c : file)
        if (c == '.') c = '/';
    return file;
}

// The leading "@" tells Lua that the name is a file, so messages show it as a path:
// "engine/Vector3" becomes "@engine/Vector3.lua", and "boot.lua" becomes "@boot.lua".
std::string ChunkNameFor(const std::string& file) {
    std::string chunk = "@" + file;
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".lua") != 0) chunk += ".lua";
    return chunk;
}

// The package.loaders entry that asks the chunk reader.
int SearcherBody(lua_State* L) {
    const std::string name = Stack<std::string>::Check(L, 1);
    LuaRuntime* runtime = LuaRuntime::From(L);
    const auto& reader = runtime->GetChunkReader();
    const std::string file = ModuleFileName(name);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (reader) bytes = reader(file);
    // A searcher that finds nothing returns a string instead of a function; require goes on to the
    // next searcher and joins these strings into its final "module not found" message.
    if (!bytes) {
        const std::string msg = "\n\tno chunk '" + file + "' in the script loader";
        lua_pushlstring(L, msg.data(), msg.size());
        return 1;
    }
    const std::string chunk = ChunkNameFor(file);
    // On success the compiled chunk stays on the stack and is returned unexecuted; require is what
    // calls it and stores its result.
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                        chunk.c_str()) != 0) {
        const std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        throw LuaException("error loading module '" + name + "':\n\t" + msg);
    }
    return 1;
}

// Keeps package.preload and puts the chunk reader second; the file and C-library searchers go,
// so nothing is loaded from places the loader does not know.
void InstallSearcher(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    lua_getfield(L, -1, "loaders");
    // Slot 1 of the stock list is the package.preload searcher, the only one carried over into the
    // new table.
    lua_rawgeti(L, -1, 1);
    lua_newtable(L);
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, &Guarded<&SearcherBody>);
    lua_rawseti(L, -2, 2);
    // The stack here is package, old loaders, preload searcher, new table, so -4 is package. The
    // assignment consumes the new table and the pop below leaves package on top.
    lua_setfield(L, -4, "loaders");
    lua_pop(L, 2);
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
}

// debug.setmetatable, except on host objects: their metatable carries the collector hook that
// releases the holder and tells the runtime the block is gone, and the runtime recognises its
// objects by their blocks. Tables and other values are passed through.
int GuardedSetMetatable(lua_State* L) {
    ObjectHolder* holder = nullptr;
    if (LuaRuntime::IsObject(L, 1, &holder))
        return luaL_error(L, "cannot change the metatable of a host object");
    // The original debug.setmetatable is upvalue 1. It is slid under the arguments, so with two
    // arguments the top becomes 3 and 2 are passed on; whatever it returns is then all that
    // remains on the stack.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void GuardDebugLibrary(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "setmetatable");
        if (lua_isfunction(L, -1)) {
            // The closure takes the original function off the stack as its upvalue, and storing it
            // takes off the closure, so both branches leave just the debug value for the last pop.
            lua_pushcclosure(L, &GuardedSetMetatable, 1);
            lua_setfield(L, -2, "setmetatable");
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// "native.runtime": what the support scripts need from the binding.
int RtTypeName(lua_State* L) {
    const std::string name = TypeNameAt(L, 1);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

// True for nil, for a missing argument, and for a host object whose holder is absent or no longer
// holds anything. Every other value gives false, including the Lua value false.
int RtIsNull(lua_State* L) {
    ObjectHolder* holder = nullptr;
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
    } else if (LuaRuntime::IsObject(L, 1, &holder)) {
        lua_pushboolean(L, !holder || !holder->Get());
    } else {
        lua_pushboolean(L, 0);
    }
    return 1;
}

int RtIsA(lua_State* L) {
    const std::string want = Stack<std::string>::Check(L, 2);
    ObjectHolder* holder = nullptr;
    bool result = false;
    if (LuaRuntime::IsObject(L, 1, &holder) && holder) {
        // Walks from the object's own class up through its parents and accepts either the short or
        // the full name, so an object also counts as each of its base classes. Values without a
        // holder are compared by type name alone.
        for (const ClassInfo* c = holder->cls; c && !result; c = c->parent)
            result = c->name == want || c->fullName == want;
    } else {
        result = TypeNameAt(L, 1) == want;
    }
    lua_pushboolean(L, result);
    return 1;
}

// Looks the name up among the runtime's value types and registers the table at argument 2 as the
// metatable for the match. An unknown name throws and changes nothing.
int RtSetValueType(lua_State* L) {
    const std::string name = Stack<std::string>::Check(L, 1);
    if (lua_type(L, 2) != LUA_TTABLE) ThrowArgError(L, 2, "table");
    for (int t = 0; t < LuaRuntime::kValueTypeCount; ++t) {
        const auto type = static_cast<LuaRuntime::ValueType>(t);
        if (name == LuaRuntime::ValueTypeName(type)) {
            LuaRuntime::From(L)->SetValueTypeMetatable(L, type, 2);
            return 0;
        }
    }
    throw std::runtime_error("unknown value type '" + name + "'");
}

void OpenRuntimeLibrary(lua_State* L) {
    const luaL_Reg functions[] = {{"typename", &Guarded<&RtTypeName>},
                                  {"isnull", &Guarded<&RtIsNull>},
                                  {"isa", &Guarded<&RtIsA>},
                                  {"setvaluetype", &Guarded<&RtSetValueType>},
                                  {nullptr, nullptr}};
    lua_newtable(L);
    luaL_setfuncs(L, functions, 0);
    // Placing the table in package.loaded makes require("native.runtime") return it at once,
    // without asking any searcher.
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "native.runtime");
    lua_pop(L, 3);
}

// lua_getstack answers a frame at level 0 while any function of the state runs: every call into
// the state, coroutines included, is made from its main thread.
bool IsRunning(lua_State* L) {
    lua_Debug ar;
    return lua_getstack(L, 0, &ar) != 0;
}

// States closed from inside one of their own calls (a script that closes the manager owning its
// state). Their references are dead at once, but lua_close has to wait until the outermost call
// has returned: the interpreter would otherwise go on in freed memory. They are closed at the
// next opportunity: the next frame of the engine, the next state made or closed on this thread,
// or the thread's end.
class DeferredCloses {
  public:
    struct Entry {
        lua_State* L;
        std::unique_ptr<LuaRuntime> runtime;
    };
    ~DeferredCloses() {
        for (Entry& e : entries_) Finish(e);
    }
    void Add(lua_State* L, std::unique_ptr<LuaRuntime> runtime) {
        entries_.push_back({L, std::move(runtime)});
        engine::Engine* engine = engine::Engine::TryCurrent();
        // One reaping task serves all waiting states. The flag is set before the task starts, so a
        // further Add does not start a second one. Without a current engine the entry waits for
        // another call of Reap or the end of the thread.
        if (engine && !reaping_) {
            reaping_ = true;
            engine->StartTask(ReapEachFrame());
        }
    }
    void Reap() {
        for (std::size_t i = 0; i < entries_.size();) {
            if (IsRunning(entries_[i].L)) {
                ++i;
                continue;
            }
            // The entry leaves the list before it is closed, because lua_close runs finalizers,
            // and one that closes another state would come back into this list and change it. The
            // index stays put, since erasing moves the next entry into its place.
            Entry e = std::move(entries_[i]);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            Finish(e);
        }
    }

  private:
    // The runtime must outlive lua_close: collecting the remaining host objects still reports to
    // it.
    static void Finish(Entry& e) {
        lua_close(e.L);
        e.runtime.reset();
    }
    engine::Task ReapEachFrame() {
        // Clears the flag however the coroutine ends, whether it runs out or is destroyed early,
        // so that a later Add can start a new task.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{reaping_};
        while (!entries_.empty()) {
            co_await engine::NextFrame{};
            Reap();
        }
    }
    std::vector<Entry> entries_;
    bool reaping_ = false;
};

// One list per thread, so no locking is needed and a state is closed on the thread that gave it
// up.
DeferredCloses& Deferred() {
    static thread_local DeferredCloses deferred;
    return deferred;
}

}  // namespace

LuaState::LuaState() {
    Deferred().Reap();
    L_ = luaL_newstate();
    if (!L_) throw LuaException("cannot create a Lua state");
    lua_atpanic(L_, &Panic);
    try {
        runtime_ = std::make_unique<LuaRuntime>(L_);
        token_ = runtime_->Token();
        // The order matters: the two calls after this one edit the debug and package tables that
        // it creates, and the searcher finds its reader through the runtime made above.
        luaL_openlibs(L_);
        GuardDebugLibrary(L_);
        InstallSearcher(L_);
        OpenRuntimeLibrary(L_);
        NativeModules::Open(L_);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the half-built state is
        // closed here.
        Close();
        throw;
    }
}

LuaState::~LuaState() {
    Close();
}

void LuaState::Close() {
    if (!L_) return;
    if (runtime_) runtime_->Shutdown();
    // L_ is cleared before anything is closed, so a finalizer that reaches Close again finds null
    // and returns.
    lua_State* L = std::exchange(L_, nullptr);
    if (IsRunning(L)) {
        Deferred().Add(L, std::move(runtime_));
        return;
    }
    lua_close(L);
    runtime_.reset();
    Deferred().Reap();
}

LuaRuntime& LuaState::Runtime() const {
    Need();
    return *runtime_;
}

lua_State* LuaState::Need() const {
    if (!L_) throw LuaException("the Lua state is closed");
    return L_;
}

std::vector<LuaValue> LuaState::DoString(std::string_view code, const std::string& chunkName) {
    LuaFunction chunk = LoadBuffer(code, chunkName);
    return chunk.Call();
}

LuaFunction LuaState::LoadBuffer(std::string_view bytes, const std::string& chunkName) {
    lua_State* L = Need();
    if (luaL_loadbuffer(L, bytes.data(), bytes.size(), chunkName.c_str()) != 0) {
        // The text belongs to the Lua string on the stack, so it is copied before the pop.
        std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        throw LuaException(std::move(msg));
    }
    // The LuaFunction takes its own reference to the chunk, which lets the stack be restored to
    // its former height.
    LuaFunction f(L, -1);
    lua_pop(L, 1);
    return f;
}

void LuaState::SetChunkReader(ChunkReader reader) {
    Runtime().SetChunkReader(std::move(reader));
}

std::optional<std::vector<std::uint8_t>> LuaState::ReadChunk(const std::string& fileName) const {
    const auto& reader = Runtime().GetChunkReader();
    // With a reader set its answer is final: a nullopt does not fall back to the disk. Without
    // one, an empty file gives an empty vector, not nullopt.
    if (reader) return reader(fileName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<LuaValue> LuaState::DoFile(const std::string& fileName) {
    Need();
    // The name goes to the reader unchanged, unlike with require: "a.b" is asked for as "a.b"
    // here, but as "a/b" there.
    auto bytes = ReadChunk(fileName);
    if (!bytes) throw LuaException("cannot open " + fileName);
    LuaFunction chunk =
        LoadBuffer(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                   "@" + fileName);
    return chunk.Call();
}

LuaValue LuaState::Require(const std::string& name) {
    // The global is looked up on each call, so a require replaced by a script is the one used.
    LuaFunction require = GetFunction("require");
    auto results = require.Call(name);
    return results.empty() ? LuaValue() : results.front();
}

void LuaState::Start() {
    Require("core/Startup");
}

// Keeps exactly one value on the stack, the current container, and replaces it step by step. For
// "Event.Brocast" the first pass reads "Event" from the globals (start 0, dot 5), the second reads
// "Brocast" from that (start 6, dot 13), and start 14 ends the loop.
void LuaState::PushPath(const std::string& path) const {
    lua_State* L = Need();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        // Tested before each lookup, so a missing or plain value midway yields nil, while the last
        // value may have any type. Userdata is let through because its metatable may answer the
        // lookup.
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_pushlstring(L, path.data() + start, dot - start);
        try {
            LuaTable::ProtectedGet(L, -2);
        } catch (...) {
            // Takes the container off again, so a lookup that throws leaves nothing behind on the
            // stack.
            lua_pop(L, 1);
            throw;
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

LuaFunction LuaState::GetFunction(const std::string& path) const {
    lua_State* L = Need();
    PushPath(path);
    LuaFunction f(L, -1);
    lua_pop(L, 1);
    if (!f.IsValid()) Log::Error("Lua function '" + path + "' does not exist");
    return f;
}

LuaTable LuaState::GetTable(const std::string& path) const {
    lua_State* L = Need();
    PushPath(path);
    LuaTable t(L, -1);
    lua_pop(L, 1);
    if (!t.IsValid()) Log::Error("Lua table '" + path + "' does not exist");
    return t;
}

void LuaState::Collect() {
    // Need() turns a call on a closed state into an exception instead of passing null to lua_gc.
    lua_gc(Need(), LUA_GCCOLLECT, 0);
}

}  // namespace corvanta::platform::lua
