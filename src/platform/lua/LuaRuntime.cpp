/*
 * Connects published C++ classes and functions to one Lua state. CreateClass builds the tables and
 * metatable of a class; the small C functions set there are how Lua enters, and the bodies they
 * run through CallBoundary look members up and call C++. ClassInfo, MemberInfo and FunctionInfo
 * reach Lua as bare addresses, so those records must not move while the state is in use. Pushing
 * an object tries PushCached first and on a miss goes through NewObject and FinishObject, which
 * enter the userdata in the identity table. The token shared with references says whether the
 * state is open.
 */
#include "platform/lua/LuaRuntime.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <stdexcept>

#include "platform/lua/LuaCall.h"

namespace corvanta::platform::lua {

namespace {

// Only the addresses of these two variables matter: as light userdata keys they cannot collide
// with a string key set by a script.
char g_runtimeKey;  // registry[&g_runtimeKey] = lightuserdata(LuaRuntime*)
char g_classKey;    // instanceMetatable[&g_classKey] = lightuserdata(ClassInfo*)

std::string KeyText(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
    // Numbers avoid lua_tostring, which would turn the stack slot itself into a string. Key 1
    // reads as "1.000000".
    if (lua_type(L, index) == LUA_TNUMBER) return std::to_string(lua_tonumber(L, index));
    return std::string("<") + luaL_typename(L, index) + ">";
}

// Looks `key` up in the members tables of the parents of `cls`; on a hit the value is cached in
// `cls`'s own members table (at `ownIndex`) and left on the stack.
bool FindInherited(lua_State* L, const ClassInfo* cls, int keyIndex, int ownIndex) {
    // The nearest parent wins. Reads are raw because a normal one would run the parent's own
    // MembersMiss, which raises an error on a miss instead of letting this loop go on.
    for (const ClassInfo* p = cls->parent; p; p = p->parent) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, p->membersRef);
        lua_pushvalue(L, keyIndex);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1)) {
            lua_pushvalue(L, keyIndex);
            lua_pushvalue(L, -2);
            lua_rawset(L, ownIndex);
            return true;
        }
        lua_pop(L, 1);
    }
    return false;
}

// Leaves the member value for the key at 2 on the stack (nil when there is none).
void FindMember(lua_State* L, const ClassInfo* cls) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->membersRef);
    // An absolute index, since the pushes below shift relative ones and FindInherited needs to
    // write to this table.
    const int own = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, own);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (!FindInherited(L, cls, 2, own)) lua_pushnil(L);
    }
    lua_remove(L, own);
}

// Slow path of InstanceIndex. A member found in a parent gets cached by FindMember, so the next
// access to it through this class is answered by the raw read in InstanceIndex.
int InstanceIndexBody(lua_State* L, const void* context) {
    const auto* cls = static_cast<const ClassInfo*>(context);
    FindMember(L, cls);
    if (const MemberInfo* m = cls->runtime->MemberAt(L, -1)) {
        lua_pop(L, 1);
        if (!m->get)
            throw std::runtime_error("property '" + m->name + "' of '" + cls->name +
                                     "' cannot be read");
        return m->get(L, *m);
    }
    if (lua_isnil(L, -1))
        throw std::runtime_error("field or property '" + KeyText(L, 2) + "' does not exist in '" +
                                 cls->name + "'");
    return 1;
}

int PropertyGetBody(lua_State* L, const void* context) {
    const auto* m = static_cast<const MemberInfo*>(context);
    if (!m->get) throw std::runtime_error("property '" + m->name + "' cannot be read");
    return m->get(L, *m);
}

// RefreshIndex binds the class as upvalue 1 and its members table as upvalue 2. The raw read sees
// only what the class owns or has cached.
int InstanceIndex(lua_State* L) {
    // Methods are the common case: answer them without entering the boundary.
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    const int t = lua_type(L, -1);
    if (t == LUA_TFUNCTION) return 1;
    const auto cls = [L] {
        return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    };
    if (t == LUA_TLIGHTUSERDATA) {
        // An own property: straight to its getter. The record stays on the stack below the
        // value the getter pushes, which is the one returned. The runtime at hand is asked
        // first; it is almost always the class's own.
        const void* m = lua_touserdata(L, -1);
        const LuaRuntime* recent = LuaRuntime::Recent();
        // A light userdata can be any pointer, so the address must be a known member record before
        // PropertyGetBody reads it as one.
        if ((recent && recent->OwnsMember(m)) || cls()->runtime->OwnsMember(m))
            return CallBoundary(L, &PropertyGetBody, m, "__index");
    }
    lua_pop(L, 1);
    return CallBoundary(L, &InstanceIndexBody, cls(), "__index");
}

// __index of a members table (instances of classes without properties): inherited methods,
// else the unknown-member error.
int MembersMissBody(lua_State* L, const void* context) {
    const auto* cls = static_cast<const ClassInfo*>(context);
    // Lua passes the members table itself as argument 1 here, not the instance, so index 1 is
    // where the inherited method is cached.
    if (FindInherited(L, cls, 2, 1)) return 1;
    throw std::runtime_error("field or property '" + KeyText(L, 2) + "' does not exist in '" +
                             cls->name + "'");
}

int MembersMiss(lua_State* L) {
    return CallBoundary(L, &MembersMissBody, lua_touserdata(L, lua_upvalueindex(1)), "__index");
}

// Only a property with a setter accepts an assignment through an instance. Lua passes object, key
// and value at 1, 2 and 3, and the setter reads the value from 3.
int InstanceNewIndexBody(lua_State* L, const void* context) {
    const auto* cls = static_cast<const ClassInfo*>(context);
    FindMember(L, cls);
    if (const MemberInfo* m = cls->runtime->MemberAt(L, -1)) {
        lua_pop(L, 1);
        if (!m->set)
            throw std::runtime_error("property '" + m->name + "' of '" + cls->name +
                                     "' is read-only");
        m->set(L, *m);
        return 0;
    }
    const int t = lua_type(L, -1);
    if (t == LUA_TNIL)
        throw std::runtime_error("field or property '" + KeyText(L, 2) + "' does not exist in '" +
                                 cls->name + "'");
    throw std::runtime_error(std::string("cannot assign to ") +
                             (t == LUA_TFUNCTION ? "method '" : "member '") + KeyText(L, 2) +
                             "' of '" + cls->name + "'");
}

int InstanceNewIndex(lua_State* L) {
    return CallBoundary(L, &InstanceNewIndexBody, lua_touserdata(L, lua_upvalueindex(1)),
                        "__newindex");
}

// Runs outside CallBoundary, so a collected or destroyed object is described in text rather than
// by an exception.
int InstanceToString(lua_State* L) {
    ObjectHolder* holder = nullptr;
    if (!LuaRuntime::IsObject(L, 1, &holder) || !holder) {
        lua_pushliteral(L, "collected object");
    } else if (!holder->Get()) {
        lua_pushfstring(L, "%s (destroyed)", holder->cls->name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", holder->cls->name.c_str(), holder->Get());
    }
    return 1;
}

// Static properties and inheritance of class tables.
bool FindStatic(lua_State* L, const ClassInfo* cls) {
    // Starts at the class itself, so its static property hides one of the same name in a parent.
    // On a hit the entry stays on the stack; on a miss nothing does.
    for (const ClassInfo* c = cls; c; c = c->parent) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->staticsRef);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1)) return true;
        lua_pop(L, 1);
    }
    return false;
}

// Called for keys the class table lacks. Static properties come first, then the parents' class
// tables; unlike on an instance, an unknown name gives nil and no error, so a script can test for
// it.
int ClassIndexBody(lua_State* L, const void* context) {
    const auto* cls = static_cast<const ClassInfo*>(context);
    if (FindStatic(L, cls)) {
        const MemberInfo* m = cls->runtime->MemberAt(L, -1);
        if (!m) return 1;
        lua_pop(L, 1);
        if (!m->get) throw std::runtime_error("property '" + m->name + "' cannot be read");
        return m->get(L, *m);
    }
    for (const ClassInfo* p = cls->parent; p; p = p->parent) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, p->classTableRef);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        // The parent's table is still below the value, but Lua takes just the top one as the
        // result.
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 2);
    }
    lua_pushnil(L);
    return 1;
}

int ClassIndex(lua_State* L) {
    return CallBoundary(L, &ClassIndexBody, lua_touserdata(L, lua_upvalueindex(1)), "__index");
}

// A static property goes to its setter. Any other new key is stored in the class table, which lets
// scripts add functions of their own to a class.
int ClassNewIndexBody(lua_State* L, const void* context) {
    const auto* cls = static_cast<const ClassInfo*>(context);
    if (FindStatic(L, cls)) {
        const MemberInfo* m = cls->runtime->MemberAt(L, -1);
        lua_pop(L, 1);
        if (!m) throw std::runtime_error("static '" + KeyText(L, 2) + "' cannot be assigned");
        if (!m->set) throw std::runtime_error("property '" + m->name + "' is read-only");
        m->set(L, *m);
        return 0;
    }
    // Puts key and value back on top for the raw write; a normal write would call this metamethod
    // again.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

int ClassNewIndex(lua_State* L) {
    return CallBoundary(L, &ClassNewIndexBody, lua_touserdata(L, lua_upvalueindex(1)),
                        "__newindex");
}

int DispatchBody(lua_State* L, const void* context) {
    const auto* f = static_cast<const FunctionInfo*>(context);
    // An overload that takes exactly the arguments given comes first; then one whose further
    // parameters may be left out.
    const int given = lua_gettop(L);
    for (const Overload& o : f->overloads)
        if (o.arity == given && o.match(L)) return o.call(L, o.fn.get());
    // With overloads of arity 1 and 3 and two arguments given, the first loop finds nothing and
    // this one tries arity 3, whose match decides whether the third may be left out. Arity 1 is
    // not tried: surplus arguments are refused, not dropped.
    for (const Overload& o : f->overloads)
        if (o.arity > given && o.match(L)) return o.call(L, o.fn.get());
    std::string got = "(";
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) got += ", ";
        got += TypeNameAt(L, i);
    }
    got += ")";
    std::string candidates;
    for (const Overload& o : f->overloads) {
        if (!candidates.empty()) candidates += ", ";
        candidates += o.signature;
    }
    throw std::runtime_error("no overload of '" + f->qualified + "' takes " + got +
                             "; candidates: " + candidates);
}

// The overload list is read at each call, so an overload added after the closure was pushed takes
// part without publishing it again.
int Dispatch(lua_State* L) {
    const auto* f = static_cast<const FunctionInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Most functions have one overload: it is called straight away and checks its own
    // arguments, so nothing is matched twice.
    if (f->overloads.size() == 1) {
        const Overload& o = f->overloads.front();
        return CallBoundary(L, o.call, o.fn.get(), f->name.c_str());
    }
    return CallBoundary(L, &DispatchBody, f, f->name.c_str());
}

}  // namespace

// Moves on with each destroyed runtime, so a recent_ pointer stored with an older epoch can be
// told from a current one.
std::atomic<std::uint64_t> g_runtimeEpoch{1};

// Counts up from 0 for the whole process, and atomically, so no two calls get the same id.
int NextClassId() {
    static std::atomic<int> next{0};
    return next++;
}

// Converts step by step along the parent chain, because with multiple inheritance a base part may
// lie at another address than the whole object. Each class supplies the casts for its own step.
// Null means that no such chain joins the two classes.
void* CastPointerSlow(void* p, const ClassInfo* from, const ClassInfo* to) {
    // Upward: from is derived from to.
    void* q = p;
    for (const ClassInfo* c = from; c; c = c->parent) {
        if (c == to) return q;
        if (!c->toParent) break;
        q = c->toParent(q);
    }
    // Downward: to is derived from from (the object's dynamic type is known to be at least to).
    std::vector<const ClassInfo*> path;
    // For from = A and to = C with C derived from B and B from A, the path is C, B; walked in
    // reverse it applies B's cast, then C's. For unrelated classes the walk ends at a root whose
    // parent is null, not `from`, and the answer is null.
    for (const ClassInfo* c = to; c && c != from; c = c->parent) path.push_back(c);
    if (path.empty() || path.back()->parent != from) return nullptr;
    q = p;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (!(*it)->fromParent) return nullptr;
        q = (*it)->fromParent(q);
    }
    return q;
}

LuaRuntime::LuaRuntime(lua_State* L) : L_(L), token_(std::make_shared<StateToken>()) {
    token_->L = L;
    for (int& r : valueTypeRefs_) r = LUA_NOREF;
    // The registry is shared by the coroutines of a state, so From finds the runtime from any of
    // them. It holds this very address, so the runtime must not be moved.
    lua_pushlightuserdata(L, &g_runtimeKey);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak values: the identity table finds a living userdata again but does not keep it from
    // being collected.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    identityRef_ = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_pushcfunction(L, &TracebackMessageHandler);
    token_->handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRuntime::~LuaRuntime() {
    Shutdown();
    g_runtimeEpoch.fetch_add(1, std::memory_order_relaxed);
}

// From here on references report themselves invalid and their slots skip luaL_unref. This has to
// happen before the state is closed, or a late release would use a dead state. It only clears a
// flag, so the destructor may repeat it.
void LuaRuntime::Shutdown() {
    token_->open = false;
}

LuaRuntime* LuaRuntime::From(lua_State* L) {
    lua_pushlightuserdata(L, &g_runtimeKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // A state without a runtime has nil here, which lua_touserdata turns into null; callers test
    // for that.
    auto* runtime = static_cast<LuaRuntime*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return runtime;
}

ClassInfo* LuaRuntime::FindByType(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

ClassInfo& LuaRuntime::CreateClass(int id, std::type_index type, const std::string& name,
                                   const std::string& fullName, ClassInfo* parent,
                                   void* (*toParent)(void*), void* (*fromParent)(void*)) {
    // Checked before anything is created, so a refused class leaves no tables behind in the
    // registry.
    if (id < static_cast<int>(classes_.size()) && classes_[id])
        throw std::logic_error("class published twice: " + fullName);
    auto owned = std::make_unique<ClassInfo>();
    ClassInfo& cls = *owned;
    cls.name = name;
    cls.fullName = fullName;
    cls.id = id;
    cls.parent = parent;
    cls.toParent = toParent;
    cls.fromParent = fromParent;
    cls.runtime = this;
    lua_State* L = L_;

    // The members table holds methods as functions and properties as light userdata records. Its
    // own metatable sends a missing key to MembersMiss, which matters when the table itself serves
    // as __index.
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, &cls);
    lua_pushcclosure(L, &MembersMiss, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    cls.membersRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    cls.staticsRef = luaL_ref(L, LUA_REGISTRYINDEX);

    // The published class table: statics and methods; static properties and inherited statics
    // come through its metatable.
    lua_newtable(L);
    lua_createtable(L, 0, 2);
    lua_pushlightuserdata(L, &cls);
    lua_pushcclosure(L, &ClassIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, &cls);
    lua_pushcclosure(L, &ClassNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    cls.classTableRef = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_createtable(L, 0, 6);
    // This entry is what IsObject looks for to recognise a userdata of a published class; scripts
    // have no string key that reaches it.
    lua_pushlightuserdata(L, &g_classKey);
    lua_pushlightuserdata(L, &cls);
    lua_rawset(L, -3);
    lua_pushlightuserdata(L, &cls);
    lua_pushcclosure(L, &InstanceNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &CollectObject);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &InstanceToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__name");
    // Read before luaL_ref, which pops the metatable off the stack.
    cls.metatablePtr = lua_topointer(L, -1);
    cls.metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // Needs both metatableRef and membersRef, so it comes after the two are stored.
    RefreshIndex(cls);

    // Ids index the vector directly. Id 5 in a vector of 3 grows it to 6 and leaves null at 3 and
    // 4 for classes not published in this runtime.
    if (id >= static_cast<int>(classes_.size())) classes_.resize(id + 1, nullptr);
    classes_[id] = &cls;
    byType_[type] = &cls;
    ownedClasses_.push_back(std::move(owned));
    return cls;
}

// Picks one of two forms of __index. Without properties in the class or its ancestors it is the
// members table, which Lua searches without calling C; one property anywhere up the chain requires
// the function InstanceIndex, since a getter has to run.
void LuaRuntime::RefreshIndex(ClassInfo& cls) {
    bool properties = false;
    for (const ClassInfo* c = &cls; c; c = c->parent) properties = properties || c->hasProperties;
    lua_State* L = L_;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatableRef);
    lua_pushliteral(L, "__index");
    if (properties) {
        lua_pushlightuserdata(L, &cls);
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls.membersRef);
        lua_pushcclosure(L, &InstanceIndex, 2);
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls.membersRef);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaRuntime::MarkHasProperties(ClassInfo& cls) {
    if (cls.hasProperties) return;
    cls.hasProperties = true;
    // Derived classes inherit the property, so their metatables need the function form too.
    // Classes created later get it from the RefreshIndex call in CreateClass.
    for (auto& c : ownedClasses_)
        if (c->IsA(&cls)) RefreshIndex(*c);
}

FunctionInfo& LuaRuntime::NewFunction(std::string name, std::string qualified) {
    // Held by unique_ptr so that the address given to the closure in PushFunction survives growth
    // of the vector.
    functions_.push_back(std::make_unique<FunctionInfo>());
    functions_.back()->name = std::move(name);
    functions_.back()->qualified = std::move(qualified);
    return *functions_.back();
}

MemberInfo& LuaRuntime::NewMember(std::string name, const ClassInfo* owner, bool isStatic) {
    members_.push_back(std::make_unique<MemberInfo>());
    MemberInfo& m = *members_.back();
    m.name = std::move(name);
    m.owner = owner;
    m.isStatic = isStatic;
    // Registers the address so that a light userdata found in a table can be recognised as a
    // member record.
    memberSet_.Insert(&m);
    return m;
}

void LuaRuntime::PushFunction(lua_State* L, FunctionInfo& f) {
    lua_pushlightuserdata(L, &f);
    lua_pushcclosure(L, &Dispatch, 1);
}

int LuaRuntime::CollectObject(lua_State* L) {
    // Scripts can reach this function through the metatable and hand it anything.
    ObjectHolder* holder = nullptr;
    if (!IsObject(L, 1, &holder) || !holder) return 0;
    auto* header = static_cast<UserdataHeader*>(lua_touserdata(L, 1));
    // The runtime is reached through the holder, so this must precede its destruction. Clearing
    // the header next makes a second call find no holder and return. Only the destructor runs, as
    // the holder lies inside the userdata block, which Lua frees itself.
    holder->cls->runtime->blocks_.Erase(header);
    header->holder = nullptr;
    holder->~ObjectHolder();
    return 0;
}

bool LuaRuntime::FindObjectSlow(lua_State* L, int index, ObjectHolder** holder) {
    if (!IsObject(L, index, holder)) return false;
    // A collected object still answers true but has no holder, and so no runtime to remember.
    if (*holder) {
        recent_ = (*holder)->cls->runtime;
        recentEpoch_ = RuntimeEpoch();
    }
    return true;
}

void AddressSet::Grow() {
    std::vector<const void*> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 64 : old.size() * 2;
    slots_.assign(capacity, nullptr);
    // Capacity is a power of two, so the mask wraps an index. For 64 slots the mask is 63 and the
    // shift 58, which leaves six bits of a 64-bit value, 0 to 63.
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    size_ = 0;
    // A home slot depends on the capacity, so entries are inserted afresh, not copied over.
    for (const void* p : old)
        if (p) Insert(p);
}

void AddressSet::Insert(const void* p) {
    // Keeps the table at most half full, so a probe always meets an empty slot and ends. With 64
    // slots the 32nd entry still fits (64 > 64 is false); the 33rd doubles the table. An empty set
    // gets its first 64 slots here.
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = Slot(p);
    while (slots_[i]) {
        if (slots_[i] == p) return;
        i = (i + 1) & mask_;
    }
    slots_[i] = p;
    ++size_;
}

void AddressSet::Erase(const void* p) {
    if (slots_.empty()) return;
    std::size_t i = Slot(p);
    while (slots_[i] != p) {
        if (!slots_[i]) return;
        i = (i + 1) & mask_;
    }
    // Shift later entries of the run back into the hole when their home slot allows it.
    for (std::size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
        // With 64 slots, a hole at 5 and an entry at 7 whose home is 4, the distances are 3 and 2,
        // so it moves to 5. With home 6 they are 1 and 2, and it stays: a search starting at 6
        // would never look at 5. The mask makes this hold across the end of the array as well.
        const std::size_t home = Slot(slots_[j]);
        // The entry may move to i when i lies cyclically within [home, j).
        if (((j - home) & mask_) >= ((j - i) & mask_)) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = nullptr;
    --size_;
}

bool LuaRuntime::IsObject(lua_State* L, int index, ObjectHolder** holder) {
    if (lua_type(L, index) != LUA_TUSERDATA) return false;
    // The size is tested before the header is read, so a smaller userdata of another library is
    // not read past its end. Its bytes could still match the magic by chance, hence the class key
    // in the metatable as a further test.
    if (lua_objlen(L, index) < sizeof(UserdataHeader)) return false;
    auto* header = static_cast<UserdataHeader*>(lua_touserdata(L, index));
    if (header->magic != UserdataHeader::kMagic) return false;
    if (!lua_getmetatable(L, index)) return false;
    lua_pushlightuserdata(L, &g_classKey);
    lua_rawget(L, -2);
    const void* cls = lua_touserdata(L, -1);
    lua_pop(L, 2);
    if (!cls) return false;
    *holder = header->holder;
    return true;
}

bool LuaRuntime::PushCached(lua_State* L, const void* identity, const ClassInfo* cls) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, identityRef_);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_rawget(L, -2);
    ObjectHolder* holder = nullptr;
    // An address can be reused after its object has died, so the holder must still stand for the
    // same object. The class test separates an object from, say, its first member, which may share
    // its address but has an unrelated class.
    if (IsObject(L, -1, &holder) && holder && holder->identity == identity &&
        holder->SameObject() && (holder->cls->IsA(cls) || cls->IsA(holder->cls))) {
        // The object was first pushed as a base and is now known to be of a derived class: the
        // userdata is upgraded in place and gains the derived members. `stored` stays as it was,
        // because casts start from the type the holder really keeps.
        if (cls != holder->cls && cls->IsA(holder->cls)) {
            holder->cls = cls;
            lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
            lua_setmetatable(L, -2);
        }
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

void* LuaRuntime::NewObject(lua_State* L, std::size_t size, const ClassInfo* cls) {
    void* block = lua_newuserdata(L, sizeof(UserdataHeader) + size);
    auto* header = static_cast<UserdataHeader*>(block);
    header->magic = UserdataHeader::kMagic;
    // Stays null until FinishObject, so if building the holder fails, CollectObject finds nothing
    // to destroy.
    header->holder = nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
    lua_setmetatable(L, -2);
    return header + 1;
}

// Expects the userdata from NewObject on top of the stack and leaves it there. Writing the
// identity entry also replaces a stale one that PushCached has refused.
void LuaRuntime::FinishObject(lua_State* L, ObjectHolder* holder, const ClassInfo* stored,
                              const ClassInfo* cls, const void* identity) {
    auto* header = static_cast<UserdataHeader*>(lua_touserdata(L, -1));
    holder->stored = stored;
    holder->cls = cls;
    holder->identity = identity;
    header->holder = holder;
    blocks_.Insert(header);
    recent_ = this;
    recentEpoch_ = RuntimeEpoch();
    lua_rawgeti(L, LUA_REGISTRYINDEX, identityRef_);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

const char* LuaRuntime::ValueTypeName(ValueType type) {
    // The order must be that of ValueType, whose value is the index.
    static const char* const names[] = {"Vector2", "Vector3", "Vector4", "Quaternion", "Color"};
    return names[type];
}

// Keeps the metatable twice: under its name, where TypeNameAt compares it, and in a numbered slot,
// from which ApplyValueTypeMetatable fetches it without a string lookup. Setting it again frees
// the former slot.
void LuaRuntime::SetValueTypeMetatable(lua_State* L, ValueType type, int index) {
    lua_pushvalue(L, index);
    lua_setfield(L, LUA_REGISTRYINDEX, ValueTypeName(type));
    if (valueTypeRefs_[type] != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, valueTypeRefs_[type]);
    lua_pushvalue(L, index);
    valueTypeRefs_[type] = luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaRuntime::ApplyValueTypeMetatable(lua_State* L, ValueType type) const {
    if (valueTypeRefs_[type] == LUA_NOREF) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, valueTypeRefs_[type]);
    lua_setmetatable(L, -2);
}

// Names a value for error messages. Published objects give their class name, and tables with a
// registered value type metatable give that type's name, such as "Vector3" instead of "table".
std::string TypeNameAt(lua_State* L, int index) {
    if (lua_isnone(L, index)) return "no value";
    ObjectHolder* holder = nullptr;
    if (LuaRuntime::IsObject(L, index, &holder))
        return holder ? holder->cls->name : "collected object";
    if (lua_type(L, index) == LUA_TTABLE && lua_getmetatable(L, index)) {
        for (int t = 0; t < LuaRuntime::kValueTypeCount; ++t) {
            const char* name = LuaRuntime::ValueTypeName(static_cast<LuaRuntime::ValueType>(t));
            lua_getfield(L, LUA_REGISTRYINDEX, name);
            // Compares the registered metatable with the value's own. A type not registered yet
            // yields nil, which equals no table.
            const bool same = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 1);
            if (same) {
                lua_pop(L, 1);
                return name;
            }
        }
        lua_pop(L, 1);
    }
    return luaL_typename(L, index);
}

}  // namespace corvanta::platform::lua
