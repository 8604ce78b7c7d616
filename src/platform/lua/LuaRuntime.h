// The per-state side of the binding: published classes and their metatables, the object <->
// userdata identity table, the value-type metatables of the support scripts and the chunk
// reader. One runtime lives in each LuaState; bound code finds it from any lua_State*.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "platform/lua/LuaRef.h"

namespace corvanta::platform::lua {

class LuaRuntime;
struct ClassInfo;

// A process-wide small number per C++ type, so a runtime finds a class by array index.
int NextClassId();
template <class T>
int ClassIdOf() {
    static const int id = NextClassId();
    return id;
}

// What a userdata holds: the object in one of three ways (see LuaObject.h). `Get` answers null
// once the object is gone (destroyed engine objects).
class ObjectHolder {
  public:
    virtual ~ObjectHolder() = default;
    virtual void* Get() const = 0;
    // Get() without the virtual call for holders whose object cannot go away under them.
    void* Object() const { return fixed_ ? fixed_ : Get(); }
    // An owning pointer when the holder can give one (shared and weak holders), else null.
    virtual std::shared_ptr<void> Share() const { return nullptr; }
    // False once the object this holder was made for has certainly gone (its memory may be
    // reused by another object at the same address).
    virtual bool SameObject() const { return true; }
    // Engine-style object: destruction is reported as "attempt to use a destroyed <Type>".
    virtual bool Checked() const { return false; }

    const ClassInfo* stored = nullptr;  // class of the pointer's static type
    const ClassInfo* cls = nullptr;     // most derived published class known for the object
    const void* identity = nullptr;

  protected:
    void* fixed_ = nullptr;  // the object, for holders that keep or borrow it for good
};

// The memory block of every userdata made by the runtime: a header, then the holder.
struct UserdataHeader {
    static constexpr std::uint64_t kMagic = 0x6f62'6a5f'636f'7276ull;
    std::uint64_t magic;
    ObjectHolder* holder;  // null once collected
};

// A property or field: `get` pushes the value (instance at index 1 for instance members);
// `set` takes the value at index 3.
struct MemberInfo {
    std::string name;
    const ClassInfo* owner = nullptr;
    bool isStatic = false;
    int (*get)(lua_State*, const MemberInfo&) = nullptr;
    void (*set)(lua_State*, const MemberInfo&) = nullptr;
    std::shared_ptr<void> getter;
    std::shared_ptr<void> setter;
};

// One Lua-visible function with its overloads, tried in order.
struct Overload {
    bool (*match)(lua_State*) = nullptr;  // argument types fit, trailing absent ones included
    int arity = 0;                        // parameters
    int (*call)(lua_State*, const void* fn) = nullptr;
    std::shared_ptr<void> fn;
    std::string signature;  // "(number, string)"
};
struct FunctionInfo {
    std::string name;       // "Method"
    std::string qualified;  // "Corvanta.Util.Method"
    std::vector<Overload> overloads;
};

struct ClassInfo {
    std::string name;      // Lua type name, used in messages ("Vector3 expected")
    std::string fullName;  // with its module path ("Corvanta.Util")
    int id = -1;
    const ClassInfo* parent = nullptr;
    void* (*toParent)(void*) = nullptr;    // this class's pointer -> parent's pointer
    void* (*fromParent)(void*) = nullptr;  // parent's pointer -> this class's (dynamic type known)
    LuaRuntime* runtime = nullptr;
    int metatableRef = LUA_NOREF;   // metatable of instances
    int membersRef = LUA_NOREF;     // name -> function | lightuserdata(MemberInfo*)
    int classTableRef = LUA_NOREF;  // the published table (statics, methods, enums)
    int staticsRef = LUA_NOREF;     // name -> lightuserdata(MemberInfo*) of static properties
    std::unordered_map<std::string, FunctionInfo*> functions;
    bool hasProperties = false;  // instance properties or fields of its own
    const void* metatablePtr = nullptr;

    bool IsA(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->parent)
            if (c == other) return true;
        return false;
    }
};

// Converts a pointer of class `from` to class `to` along the single-inheritance chain (either
// direction); null when the classes are unrelated.
void* CastPointerSlow(void* p, const ClassInfo* from, const ClassInfo* to);
inline void* CastPointer(void* p, const ClassInfo* from, const ClassInfo* to) {
    return from == to ? p : CastPointerSlow(p, from, to);
}

// Changes whenever a runtime goes, so caches of runtime addresses notice reuse. Atomic because
// states may live on different threads (tests do this); a relaxed load is a plain load.
extern std::atomic<std::uint64_t> g_runtimeEpoch;
inline std::uint64_t RuntimeEpoch() {
    return g_runtimeEpoch.load(std::memory_order_relaxed);
}

// A set of addresses, for asking "did we make this?" of a pointer Lua hands back: the live
// userdata blocks of a runtime (finding one there proves the value is one of ours without
// asking Lua for its metatable, which costs several API calls on every checked argument) and
// its member records. Open addressing with linear probing; removal shifts entries back, so
// there are no tombstones.
class AddressSet {
  public:
    bool Contains(const void* p) const {
        if (slots_.empty()) return false;
        for (std::size_t i = Slot(p);; i = (i + 1) & mask_) {
            const void* s = slots_[i];
            if (s == p) return true;
            if (!s) return false;
        }
    }
    void Insert(const void* p);
    void Erase(const void* p);
    std::size_t Size() const { return size_; }

  private:
    // Fibonacci hashing: the top bits of the scaled address pick the slot.
    std::size_t Slot(const void* p) const {
        const std::uint64_t scaled = (reinterpret_cast<std::uintptr_t>(p) >> 3) * kGolden;
        return static_cast<std::size_t>(scaled >> shift_);
    }
    static constexpr std::uint64_t kGolden = 0x9E37'79B9'7F4A'7C15ull;
    void Grow();

    std::vector<const void*> slots_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::size_t size_ = 0;
};

class LuaRuntime {
  public:
    using ChunkReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string&)>;
    enum ValueType { kVector2, kVector3, kVector4, kQuaternion, kColor, kValueTypeCount };

    explicit LuaRuntime(lua_State* L);
    ~LuaRuntime();
    LuaRuntime(const LuaRuntime&) = delete;
    LuaRuntime& operator=(const LuaRuntime&) = delete;

    // The runtime of the state `L` belongs to (any of its threads), or null.
    static LuaRuntime* From(lua_State* L);

    lua_State* MainState() const { return L_; }
    const std::shared_ptr<StateToken>& Token() const { return token_; }
    // Marks every reference dead; called just before lua_close.
    void Shutdown();

    template <class T>
    ClassInfo* Find() const {
        const int id = ClassIdOf<T>();
        return id < static_cast<int>(classes_.size()) ? classes_[id] : nullptr;
    }
    ClassInfo* FindByType(std::type_index type) const;
    // Creates a class: its members, statics and class tables and its instance metatable. The
    // caller places the class table (classTableRef) in a module.
    ClassInfo& CreateClass(int id, std::type_index type, const std::string& name,
                           const std::string& fullName, ClassInfo* parent, void* (*toParent)(void*),
                           void* (*fromParent)(void*));
    FunctionInfo& NewFunction(std::string name, std::string qualified);
    MemberInfo& NewMember(std::string name, const ClassInfo* owner, bool isStatic);
    // The member record behind the light userdata at `index`, or null when this runtime did not
    // make it: scripts can write into the members tables that serve as a plain __index.
    const MemberInfo* MemberAt(lua_State* L, int index) const {
        const void* p = lua_touserdata(L, index);
        return OwnsMember(p) ? static_cast<const MemberInfo*>(p) : nullptr;
    }
    bool OwnsMember(const void* p) const { return p && memberSet_.Contains(p); }
    // Instances of classes without properties anywhere in their chain look methods up through a
    // plain __index table, which the VM resolves without a C call; the first property of a
    // class switches it and its descendants to the C __index.
    void MarkHasProperties(ClassInfo& cls);
    // Pushes a C closure that dispatches to `f`.
    void PushFunction(lua_State* L, FunctionInfo& f);
    // The functions published in the module table at `path` by name (for adding overloads).
    std::unordered_map<std::string, FunctionInfo*>& ModuleFunctions(const std::string& path) {
        return moduleFunctions_[path];
    }

    // Identity: pushes the live userdata of `identity` if there is one (upgrading its class to
    // `cls` when that is more derived) and answers true.
    bool PushCached(lua_State* L, const void* identity, const ClassInfo* cls);
    // Makes a userdata of class `cls` with room for a holder of `size` bytes; the caller
    // placement-news the holder there and calls FinishObject.
    void* NewObject(lua_State* L, std::size_t size, const ClassInfo* cls);
    void FinishObject(lua_State* L, ObjectHolder* holder, const ClassInfo* stored,
                      const ClassInfo* cls, const void* identity);
    // The holder of the userdata at `index` if it is one of ours (null holder: collected).
    static bool IsObject(lua_State* L, int index, ObjectHolder** holder);
    // The same answer, found first among the blocks of the runtime this thread used last: one
    // API call instead of a metatable lookup. The hot path of every checked object argument.
    static bool FindObject(lua_State* L, int index, ObjectHolder** holder) {
        if (const LuaRuntime* recent = Recent()) {
            void* block = lua_touserdata(L, index);
            // A light userdata holding the address of one of our live blocks would name that
            // block, which is still a live object of ours.
            if (block && recent->blocks_.Contains(block)) {
                *holder = static_cast<UserdataHeader*>(block)->holder;
                return true;
            }
        }
        return FindObjectSlow(L, index, holder);
    }
    // The runtime whose objects this thread handled last, while no runtime has gone since;
    // else null. Any live runtime answers "is this ours?" soundly for its own addresses.
    static LuaRuntime* Recent() { return recentEpoch_ == RuntimeEpoch() ? recent_ : nullptr; }
    // Live userdata blocks of this runtime (for tests).
    std::size_t LiveObjects() const { return blocks_.Size(); }

    // Value-type metatables registered by the support scripts (registry["Vector3"], ...).
    void SetValueTypeMetatable(lua_State* L, ValueType type, int index);
    // Sets the metatable of the table on top of the stack, when the scripts registered one.
    void ApplyValueTypeMetatable(lua_State* L, ValueType type) const;
    static const char* ValueTypeName(ValueType type);

    void SetChunkReader(ChunkReader reader) { reader_ = std::move(reader); }
    const ChunkReader& GetChunkReader() const { return reader_; }

  private:
    // __gc of instances: releases the holder and forgets the block.
    static int CollectObject(lua_State* L);
    static bool FindObjectSlow(lua_State* L, int index, ObjectHolder** holder);
    void RefreshIndex(ClassInfo& cls);

    // The runtime whose objects this thread checked last, valid while no runtime has gone.
    static inline thread_local LuaRuntime* recent_ = nullptr;
    static inline thread_local std::uint64_t recentEpoch_ = 0;
    AddressSet blocks_;

    lua_State* L_;
    std::shared_ptr<StateToken> token_;
    std::vector<ClassInfo*> classes_;  // by class id
    std::unordered_map<std::type_index, ClassInfo*> byType_;
    std::vector<std::unique_ptr<ClassInfo>> ownedClasses_;
    std::vector<std::unique_ptr<FunctionInfo>> functions_;
    std::vector<std::unique_ptr<MemberInfo>> members_;
    AddressSet memberSet_;
    std::unordered_map<std::string, std::unordered_map<std::string, FunctionInfo*>>
        moduleFunctions_;
    int identityRef_ = LUA_NOREF;
    int valueTypeRefs_[kValueTypeCount];
    ChunkReader reader_;
};

// The Lua name of the value at `index` for messages: a published class name, a value-type
// name, "no value", or the Lua type name.
std::string TypeNameAt(lua_State* L, int index);

}  // namespace corvanta::platform::lua
