// The "pb" module and its companions, over the type database of PbSchema and the codec.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/lua/modules/ProtocolModules.h"
#include "platform/lua/modules/common/Wire.h"
#include "platform/lua/modules/pb/PbCodec.h"

namespace corvanta::platform::lua::modules {

namespace {

using namespace pb;

// The two strings name registry entries. The first holds the metatable that marks a state
// userdata, and the second holds the state that Current hands to the functions below. Types,
// options and hooks are reached through that one entry, so replacing it, as StateFn does, switches
// them together.
constexpr const char* kStateMeta = "pb.State";
constexpr const char* kCurrentKey = "corvanta.pb.current";

// Lua owns the box and the box owns the heap State. A null `s` means not yet created or already
// collected, and both StateGc and Current test for it.
struct StateBox {
    State* s;
};

// The registry references held by the state must be given back while the State still exists,
// because it is what knows them. Nulling the pointer afterwards makes a second run on the same box
// harmless.
int StateGc(lua_State* L) {
    auto* box = static_cast<StateBox*>(luaL_checkudata(L, 1, kStateMeta));
    if (box->s) {
        box->s->ReleaseRefs(L);
        delete box->s;
        box->s = nullptr;
    }
    return 0;
}

// Leaves the new userdata on the stack. The box is nulled and given its metatable before the State
// is allocated, so a collection or failure in between finds a null pointer instead of garbage, and
// the State has an owner as soon as it exists.
void PushNewState(lua_State* L) {
    auto* box = static_cast<StateBox*>(lua_newuserdata(L, sizeof(StateBox)));
    box->s = nullptr;
    luaL_getmetatable(L, kStateMeta);
    lua_setmetatable(L, -2);
    box->s = new State();
}

// The current state (made when there is none).
State& Current(lua_State* L) {
    // With no entry in the registry the lookup gives nil, and lua_touserdata turns that into a
    // null pointer, so a first use and a use after `pb.state(nil)` take the same path below. The
    // returned reference outlives the pop because the registry still holds the userdata.
    lua_getfield(L, LUA_REGISTRYINDEX, kCurrentKey);
    auto* box = static_cast<StateBox*>(lua_touserdata(L, -1));
    if (!box || !box->s) {
        lua_pop(L, 1);
        PushNewState(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kCurrentKey);
        box = static_cast<StateBox*>(lua_touserdata(L, -1));
    }
    lua_pop(L, 1);
    return *box->s;
}

// Held by every encode and decode for its whole run (Lua errors unwind through it).
struct InUse {
    // A counter instead of a flag, since holds nest: Unpack keeps one while DecodeBytes takes
    // another, and a hook may start an encode of its own. The end of the inner run must not
    // release the outer one.
    explicit InUse(State& s) : s(s) { ++s.busy; }
    ~InUse() { --s.busy; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    State& s;
};

// Refuses a change to the types (or a switch of state) from a hook of a running encode or
// decode, which would pull them from under it.
void CheckIdle(lua_State* L, const char* what) {
    // luaL_error does not return, so a caller that gets past this check may change the types.
    // Load, Clear and StateFn call it before they touch anything.
    if (Current(L).busy)
        luaL_error(L, "%s: the types are in use by an encode or decode in progress", what);
}

Type* CheckType(lua_State* L, int idx) {
    std::size_t n;
    const char* name = luaL_checklstring(L, idx, &n);
    Type* t = Current(L).Find(std::string_view(name, n));
    // An unknown name is raised as an argument error and does not return, so callers use the
    // result without a null test. Functions that answer an unknown type with no results call Find
    // themselves.
    if (!t) {
        lua_pushfstring(L, "type '%s' does not exists", name);
        luaL_argerror(L, idx, lua_tostring(L, -1));
    }
    return t;
}

Type* TypeOrError(lua_State* L, int idx) {
    std::size_t n;
    const char* name = luaL_checklstring(L, idx, &n);
    Type* t = Current(L).Find(std::string_view(name, n));
    if (!t) luaL_argerror(L, idx, "type not found");
    return t;
}

// --- ranges and hex -------------------------------------------------------------------------

// string.sub's rule: 1-based, inclusive, negative from the end. Answers [begin, end).
void Range(lua_State* L, int idx, std::size_t len, std::size_t& b, std::size_t& e) {
    // A negative position counts from the end: with len 5, -1 becomes 5 and -3 becomes 3. The
    // arguments (-3, -1) therefore give i = 3 and j = 5, which is the half-open range [2, 5).
    auto pos = [len](lua_Integer p) -> lua_Integer {
        return p >= 0 ? p : static_cast<lua_Integer>(len) + p + 1;
    };
    lua_Integer i = pos(luaL_optinteger(L, idx, 1));
    lua_Integer j = pos(luaL_optinteger(L, idx + 1, -1));
    // Positions outside the data are clamped, not refused. With len 5, a start of -10 maps to -4
    // and is raised to 1. A range that is empty or reversed after clamping is answered as [0, 0),
    // so callers can subtract e - b without underflow.
    if (i < 1) i = 1;
    if (j > static_cast<lua_Integer>(len)) j = static_cast<lua_Integer>(len);
    if (i > j) {
        b = e = 0;
        return;
    }
    b = static_cast<std::size_t>(i - 1);
    e = static_cast<std::size_t>(j);
}

// Writes two upper-case digits for a byte with one space between bytes, so the bytes 8 and 150
// give "08 96". The optional range in arguments 2 and 3 selects bytes of the input, not characters
// of the output.
int ToHex(lua_State* L) {
    const char* d;
    std::size_t n, b, e;
    CheckData(L, 1, d, n);
    Range(L, 2, n, b, e);
    std::string out;
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t k = b; k < e; ++k) {
        // The separator goes before a byte unless it is the first of the range, so the result has
        // no blank at either end.
        if (k > b) out.push_back(' ');
        const auto c = static_cast<unsigned char>(d[k]);
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Collects digits in pairs and skips other characters, which lets it read back the spaced output
// of ToHex. `hi` holds the first digit of a pair, or -1 when none is waiting. A digit left without
// a partner at the end gives no byte: "08 9" yields the single byte 8.
std::string FromHexBytes(const char* d, std::size_t b, std::size_t e) {
    std::string out;
    int hi = -1;
    for (std::size_t k = b; k < e; ++k) {
        const char c = d[k];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<char>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

// The range counts characters of the hex text, spaces included, because it is applied before the
// digits are paired.
int FromHex(lua_State* L) {
    const char* d;
    std::size_t n, b, e;
    CheckData(L, 1, d, n);
    Range(L, 2, n, b, e);
    const std::string out = FromHexBytes(d, b, e);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int Result(lua_State* L) {
    const char* d;
    std::size_t n, b, e;
    CheckData(L, 1, d, n);
    Range(L, 2, n, b, e);
    lua_pushlstring(L, d + b, e - b);
    return 1;
}

// --- pb -------------------------------------------------------------------------------------

int LoadBytes(lua_State* L, const char* d, std::size_t n) {
    CheckIdle(L, "pb.load");
    State& s = Current(L);
    std::size_t pos = 0;
    const bool ok = s.Load(L, reinterpret_cast<const std::uint8_t*>(d), n, pos);
    lua_pushboolean(L, ok);
    lua_pushinteger(L, static_cast<lua_Integer>(pos));
    return 2;
}

int Load(lua_State* L) {
    const char* d;
    std::size_t n;
    CheckData(L, 1, d, n);
    return LoadBytes(L, d, n);
}

// A null name reads standard input, which is left open afterwards. On failure three values are
// already pushed (nil, message, error number), so the caller has to return 3 at once and leave the
// stack as it is.
bool ReadWholeFile(lua_State* L, const char* name, std::string& out) {
    FILE* f = name ? std::fopen(name, "rb") : stdin;
    if (!f) {
        // The error number is copied before the Lua calls, since those may allocate and change
        // errno.
        const int err = errno;
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", name, std::strerror(err));
        lua_pushinteger(L, err);
        return false;
    }
    char buf[8192];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    if (name) std::fclose(f);
    return true;
}

int LoadFile(lua_State* L) {
    std::string bytes;
    if (!ReadWholeFile(L, luaL_checkstring(L, 1), bytes)) return 3;
    return LoadBytes(L, bytes.data(), bytes.size());
}

// The quiet counterpart of CheckBuffer: a value that is not a buffer, or an index past the last
// argument, gives null instead of an error. It compares metatables by identity, and the two it
// pushes are popped again, so the stack is unchanged.
Buffer* TestBuffer(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
    luaL_getmetatable(L, kBufferMeta);
    const bool is = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return is ? static_cast<Buffer*>(lua_touserdata(L, idx)) : nullptr;
}

// With a buffer as third argument the bytes are appended to what it already holds and that buffer
// is returned. With anything else there, the message comes back as a new string.
int Encode(lua_State* L) {
    Type* t = CheckType(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    Buffer* b = TestBuffer(L, 3);
    State& s = Current(L);
    InUse use(s);
    if (b) {
        pb::Encode(L, s, t, 2, b->bytes, true);
        // Cutting the stack to three values drops whatever the encoder left and puts the buffer on
        // top as the result.
        lua_settop(L, 3);
        return 1;
    }
    std::string out;
    pb::Encode(L, s, t, 2, out, true);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// A table at `tableArg` is filled in place and returned, so a script can reuse one. Otherwise a
// new table is made, and `fresh` tells the decoder which of the two it was given. The target is on
// top of the stack, which is why its index is lua_gettop.
int DecodeBytes(lua_State* L, Type* t, const char* d, std::size_t n, int tableArg) {
    State& s = Current(L);
    InUse use(s);
    bool fresh = false;
    if (lua_istable(L, tableArg)) {
        lua_pushvalue(L, tableArg);
    } else {
        lua_newtable(L);
        fresh = true;
    }
    pb::Decode(L, s, t, reinterpret_cast<const std::uint8_t*>(d), n, lua_gettop(L), fresh);
    return 1;
}

int Decode(lua_State* L) {
    Type* t = CheckType(L, 1);
    const char* d = "";
    std::size_t n = 0;
    // A missing or nil second argument is decoded as an empty message, not refused.
    if (!lua_isnoneornil(L, 2)) CheckData(L, 2, d, n);
    return DecodeBytes(L, t, d, n, 3);
}

// Takes field values as plain arguments, matched by position to the fields in byNumberSorted
// order, not by field number. For fields numbered 1, 2 and 5, the arguments (a, nil, c) write
// fields 1 and 5.
int Pack(lua_State* L) {
    Type* t = CheckType(L, 1);
    Buffer* b = TestBuffer(L, 2);
    const int first = b ? 3 : 2;
    State& s = Current(L);
    InUse use(s);
    std::string local;
    std::string& out = b ? b->bytes : local;
    // Taken before the loop, so values the encoder may leave on the stack are not mistaken for
    // further arguments.
    const int top = lua_gettop(L);
    int k = first;
    for (Field* f : t->byNumberSorted) {
        if (k > top) break;
        // A nil writes nothing but still uses up its position, so the arguments after it stay
        // matched to their own fields.
        if (!lua_isnil(L, k)) pb::EncodeField(L, s, f, k, out);
        ++k;
    }
    if (b) {
        lua_pushvalue(L, 2);
        return 1;
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// The reverse of Pack: decodes into a table, then pushes one result for a field in byNumberSorted
// order, so the position of a result does not depend on what the input contained.
int Unpack(lua_State* L) {
    Type* t = CheckType(L, 1);
    const char* d;
    std::size_t n;
    CheckData(L, 2, d, n);
    // Held past the decode because the loop below walks the field list while lua_gettable may run
    // a metamethod, and script code there must not be able to change the types.
    InUse use(Current(L));
    DecodeBytes(L, t, d, n, 0);
    const int tidx = lua_gettop(L);
    const int count = static_cast<int>(t->byNumberSorted.size());
    // A type can have more fields than the stack room Lua guarantees to a C function, so space for
    // the results is asked for before the first one is pushed.
    luaL_checkstack(L, count, "too many fields to unpack");
    for (Field* f : t->byNumberSorted) {
        lua_pushlstring(L, f->name.data(), f->name.size());
        // An ordinary lookup, not a raw one, so a default supplied through the metatable of the
        // decoded table is returned for an absent field. Without such a metatable the result is
        // nil.
        lua_gettable(L, tidx);
    }
    return count;
}

// The enum flag is tested first and the map flag second; a type with neither set is reported as a
// message.
const char* KindOf(const Type* t) {
    return t->isEnum ? "enum" : t->isMap ? "map" : "message";
}

int PushTypeInfo(lua_State* L, const Type* t) {
    lua_pushlstring(L, t->name.data(), t->name.size());
    lua_pushlstring(L, t->basename.data(), t->basename.size());
    lua_pushstring(L, KindOf(t));
    return 3;
}

// Iterator step with its position in the upvalue. Types that are not marked defined are passed
// over, and that includes those Clear has switched off. The state is looked up again at each step,
// so the walk follows a change of the current state.
int TypesNext(lua_State* L) {
    State& s = Current(L);
    auto i = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(1)));
    for (; i < s.order.size(); ++i) {
        if (!s.order[i]->defined) continue;
        // The next position is stored before the results are pushed, because lua_replace takes its
        // value from the top of the stack.
        lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
        lua_replace(L, lua_upvalueindex(1));
        return PushTypeInfo(L, s.order[i]);
    }
    // Storing the end position keeps a finished iterator finished: another call starts here and
    // again returns nothing, unless types have been added since.
    lua_pushinteger(L, static_cast<lua_Integer>(i));
    lua_replace(L, lua_upvalueindex(1));
    return 0;
}

int Types(lua_State* L) {
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, TypesNext, 1);
    return 1;
}

int TypeInfo(lua_State* L) {
    std::size_t n;
    const char* name = luaL_checklstring(L, 1, &n);
    Type* t = Current(L).Find(std::string_view(name, n));
    return t ? PushTypeInfo(L, t) : 0;
}

// The number of results depends on the field: two for an enum value (name, number), five for an
// ordinary field (name, number, type, default or nil, label), and seven when it belongs to a
// oneof, whose name and zero-based index follow.
int PushFieldInfo(lua_State* L, const Type* t, const Field* f) {
    lua_pushlstring(L, f->name.data(), f->name.size());
    lua_pushinteger(L, f->number);
    if (t->isEnum) return 2;
    if (f->type)
        lua_pushlstring(L, f->typeName.data(), f->typeName.size());
    else
        lua_pushstring(L, KindName(f->kind));
    if (f->hasDefault)
        lua_pushlstring(L, f->defaultValue.data(), f->defaultValue.size());
    else
        lua_pushnil(L);
    // Packed is tested before repeated, so a packed field gets the more exact label.
    lua_pushstring(L, f->packed ? "packed" : f->repeated ? "repeated" : "optional");
    if (f->oneof < 0) return 5;
    const std::string& o = t->oneofs[static_cast<std::size_t>(f->oneof)];
    lua_pushlstring(L, o.data(), o.size());
    lua_pushinteger(L, f->oneof);
    return 7;
}

// The closure keeps the type's name and a position, not a pointer. If the type or some of its
// fields are removed between two steps, the fresh lookup and the size test end the loop instead of
// reading freed memory.
int FieldsNext(lua_State* L) {
    std::size_t n;
    const char* name = lua_tolstring(L, lua_upvalueindex(1), &n);
    Type* t = Current(L).Find(std::string_view(name, n));
    auto i = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(2)));
    if (!t || i >= t->fields.size()) return 0;
    lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
    lua_replace(L, lua_upvalueindex(2));
    return PushFieldInfo(L, t, t->fields[i].get());
}

int Fields(lua_State* L) {
    Type* t = CheckType(L, 1);
    lua_pushlstring(L, t->name.data(), t->name.size());
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, FieldsNext, 2);
    return 1;
}

// A Lua number is looked up as a field number, anything else as a name. The test is on the actual
// type, so the string "1" is treated as a name. Null means there is no such field; a value that
// cannot be a string raises an argument error.
const Field* FindField(lua_State* L, const Type* t, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
        const auto num = static_cast<std::int32_t>(lua_tointeger(L, idx));
        auto it = t->byNumber.find(num);
        return it == t->byNumber.end() ? nullptr : it->second;
    }
    std::size_t n;
    const char* name = luaL_checklstring(L, idx, &n);
    return t->FindName(std::string_view(name, n));
}

int FieldInfo(lua_State* L) {
    std::size_t n;
    const char* name = luaL_checklstring(L, 1, &n);
    Type* t = Current(L).Find(std::string_view(name, n));
    if (!t) return 0;
    const Field* f = FindField(L, t, 2);
    return f ? PushFieldInfo(L, t, f) : 0;
}

// Translates both ways: a number gives the name of the value and a name gives its number. An
// unknown type, number or name gives no results, which a script sees as nil.
int Enum(lua_State* L) {
    std::size_t n;
    const char* name = luaL_checklstring(L, 1, &n);
    State& s = Current(L);
    Type* t = s.Find(std::string_view(name, n));
    if (!t) return 0;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        auto it = t->byNumber.find(static_cast<std::int32_t>(lua_tointeger(L, 2)));
        if (it == t->byNumber.end()) return 0;
        lua_pushlstring(L, it->second->name.data(), it->second->name.size());
        return 1;
    }
    const Field* f = FindField(L, t, 2);
    if (!f) return 0;
    // The number is signed, so it is widened through a signed 64-bit type first. Without that step
    // -1 would become 4294967295 instead of 64 one bits.
    Push64(L, static_cast<std::uint64_t>(static_cast<std::int64_t>(f->number)), false,
           s.opts.int64);
    return 1;
}

int TypeFmt(lua_State* L) {
    static const char fmtChars[] = " FfIUiXxbt!SyuYjJvq";  // index = kind; '!' for group
    // Kinds by their format char, and wire names by theirs.
    std::size_t n;
    const char* s = luaL_checklstring(L, 1, &n);
    const std::string str(s, n);
    // A single character is looked up among the format characters alone and is not tried as a
    // kind, wire or type name. Longer text is tried as a kind name, then a wire name, then a type
    // in the current state. Failure is answered by "!" and -1, not by an error.
    if (n == 1) {
        for (int k = 1; k <= kSInt64; ++k)
            if (fmtChars[k] == s[0] && s[0] != '!') {
                lua_pushstring(L, KindName(k));
                lua_pushinteger(L, k);
                return 2;
            }
        lua_pushstring(L, "!");
        lua_pushinteger(L, -1);
        return 2;
    }
    for (int k = 1; k <= kSInt64; ++k)
        if (str == KindName(k) && k != kMessage && k != kGroup) {
            lua_pushlstring(L, &fmtChars[k], 1);
            lua_pushinteger(L, k);
            return 2;
        }
    static const char* const wires[] = {"varint", "64bit", "bytes", "gstart", "gend", "32bit"};
    static const char wireFmt[] = "vqs!!d";
    for (int w = 0; w < 6; ++w)
        if (str == wires[w]) {
            lua_pushlstring(L, &wireFmt[w], 1);
            lua_pushinteger(L, w);
            return 2;
        }
    // A loaded enum is left out here, so its name falls through to the "!" answer below.
    if (Type* t = Current(L).Find(str); t && !t->isEnum) {
        lua_pushstring(L, "message");
        lua_pushinteger(L, kMessage);
        return 2;
    }
    lua_pushstring(L, "!");
    lua_pushinteger(L, -1);
    return 2;
}

// Reads or replaces a table of defaults. A name starting with "*a" or "*m" selects the table for
// arrays or maps, and other names select a type. `ref` then points at the chosen slot, so the code
// below handles the three cases alike.
int Defaults(lua_State* L) {
    std::size_t n;
    const char* name = luaL_checklstring(L, 1, &n);
    State& s = Current(L);
    int* ref = nullptr;
    Type* t = nullptr;
    if (n >= 2 && name[0] == '*' && (name[1] == 'a' || name[1] == 'm')) {
        ref = name[1] == 'a' ? &s.arrayMetaRef : &s.mapMetaRef;
    } else {
        t = s.Find(std::string_view(name, n));
        if (!t) luaL_argerror(L, 1, "type not found");
        ref = &t->defaultsRef;
    }
    // With the name alone this is a read. For a type the defaults table is built if needed; for
    // the two starred names an empty table is created, so the script gets something it can fill.
    if (lua_gettop(L) < 2) {
        if (t) {
            PushDefaultsTable(L, s, t);
            return 1;
        }
        if (*ref == LUA_NOREF) {  // reading enables it
            lua_newtable(L);
            *ref = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, *ref);
        return 1;
    }
    // The old table is pushed before its reference is released. Once luaL_unref has run, the slot
    // may be given to another value, and reading it would return the wrong thing.
    if (*ref != LUA_NOREF)
        lua_rawgeti(L, LUA_REGISTRYINDEX, *ref);
    else
        lua_pushnil(L);
    luaL_unref(L, LUA_REGISTRYINDEX, *ref);
    *ref = LUA_NOREF;
    // Nil or false as second argument leaves the slot empty. For a type this means the next
    // PushDefaultsTable builds the table anew from its fields.
    if (lua_toboolean(L, 2)) {
        lua_pushvalue(L, 2);
        *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return 1;
}

// One body for the decode and encode hooks, which differ in the reference they use. Both answer
// with the hook that was set before the call, or nil.
int SetHook(lua_State* L, bool encode) {
    Type* t = TypeOrError(L, 1);
    int& ref = encode ? t->encHookRef : t->hookRef;
    if (ref != LUA_NOREF)
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    else
        lua_pushnil(L);
    // The count includes the old hook just pushed. A call with the type alone has 1 + 1 = 2 values
    // and changes nothing, while an explicit nil as second argument makes it 3 and goes on to
    // remove the hook.
    if (lua_gettop(L) < 3) return 1;  // a query
    // Checked before the old reference is released, so a call with a wrong argument leaves the
    // existing hook in place.
    if (!lua_isnil(L, 2) && !lua_isfunction(L, 2)) {
        lua_pushfstring(L, "function expected, got %s", luaL_typename(L, 2));
        luaL_argerror(L, 2, lua_tostring(L, -1));
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
    if (lua_isfunction(L, 2)) {
        lua_pushvalue(L, 2);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return 1;
}
int Hook(lua_State* L) {
    return SetHook(L, false);
}
int EncodeHook(lua_State* L) {
    return SetHook(L, true);
}

// Works at three levels: without arguments the whole database is emptied, with a type that type is
// switched off, and with a type and a field that one field is removed. An unknown type or field is
// silently ignored.
int Clear(lua_State* L) {
    CheckIdle(L, "pb.clear");
    State& s = Current(L);
    if (lua_isnoneornil(L, 1)) {
        // Every type goes, and with them every field that could point at one.
        s.ReleaseRefs(L);
        // The registry references have to be released before this line, because the types being
        // destroyed hold the numbers needed to release them. `order` is emptied as well, since it
        // points at the same types.
        s.types.clear();
        s.order.clear();
        return 0;
    }
    std::size_t n;
    const char* name = luaL_checklstring(L, 1, &n);
    Type* t = s.Find(std::string_view(name, n));
    if (!t) return 0;
    if (lua_isnoneornil(L, 2)) {
        // The Type object is kept and merely marked, because fields of other types may still point
        // at it.
        t->defined = false;
        return 0;
    }
    const Field* f = FindField(L, t, 2);
    if (!f) return 0;
    for (auto it = t->fields.begin(); it != t->fields.end(); ++it)
        if (it->get() == f) {
            // The cached name reference belongs to the field and has to go back to the registry
            // before the erase destroys it.
            luaL_unref(L, LUA_REGISTRYINDEX, (*it)->nameRef);
            t->fields.erase(it);
            break;
        }
    // The number lookups hold plain pointers to fields, so they are refreshed straight after the
    // erase. Otherwise they would still lead to the field that was just destroyed.
    t->Reindex();
    return 0;
}

int Option(lua_State* L) {
    // The options live in the current state, so they change along with `pb.state`. The int64 names
    // share one setting with three values and the default-value names share one with four, so
    // within such a group the last call wins. An unknown name raises an error and changes nothing.
    Options& o = Current(L).opts;
    const std::string name = luaL_checkstring(L, 1);
    if (name == "enum_as_name")
        o.enumAsName = true;
    else if (name == "enum_as_value")
        o.enumAsName = false;
    else if (name == "int64_as_number")
        o.int64 = Int64Mode::Number;
    else if (name == "int64_as_string")
        o.int64 = Int64Mode::String;
    else if (name == "int64_as_hexstring")
        o.int64 = Int64Mode::HexString;
    else if (name == "auto_default_values")
        o.defaults = DefaultMode::Auto;
    else if (name == "no_default_values")
        o.defaults = DefaultMode::None;
    else if (name == "use_default_values")
        o.defaults = DefaultMode::Copy;
    else if (name == "use_default_metatable")
        o.defaults = DefaultMode::Metatable;
    else if (name == "enable_hooks")
        o.hooks = true;
    else if (name == "disable_hooks")
        o.hooks = false;
    else if (name == "enable_enchooks")
        o.encHooks = true;
    else if (name == "disable_enchooks")
        o.encHooks = false;
    else if (name == "encode_default_values")
        o.encodeDefaults = true;
    else if (name == "no_encode_default_values")
        o.encodeDefaults = false;
    else if (name == "decode_default_array")
        o.decodeDefaultArray = true;
    else if (name == "no_decode_default_array")
        o.decodeDefaultArray = false;
    else if (name == "decode_default_message")
        o.decodeDefaultMessage = true;
    else if (name == "no_decode_default_message")
        o.decodeDefaultMessage = false;
    else if (name == "encode_order")
        o.encodeOrder = true;
    else if (name == "no_encode_order")
        o.encodeOrder = false;
    else
        return luaL_argerror(L, 1, lua_pushfstring(L, "invalid option '%s'", name.c_str()));
    return 0;
}

int StateFn(lua_State* L) {
    // A call without arguments must return a real state, so Current is run first for its side
    // effect of creating one and storing it in the registry.
    if (lua_gettop(L) == 0) {
        Current(L);
        lua_getfield(L, LUA_REGISTRYINDEX, kCurrentKey);
        return 1;
    }
    if (!lua_isnil(L, 1)) luaL_checkudata(L, 1, kStateMeta);
    CheckIdle(L, "pb.state");
    lua_getfield(L, LUA_REGISTRYINDEX, kCurrentKey);  // the previous one
    // Storing nil is allowed: it drops the current state, and the next Current creates an empty
    // one. The previous state is already on the stack as the result, so it cannot be collected
    // during the switch, and the script can pass it back later to restore it.
    lua_pushvalue(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kCurrentKey);
    return 1;
}

// --- pb.io ----------------------------------------------------------------------------------

int IoRead(lua_State* L) {
    std::string bytes;
    if (!ReadWholeFile(L, luaL_optstring(L, 1, nullptr), bytes)) return 3;
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

// Answers 0 on success and an error number otherwise, so callers can test the result directly.
// Arguments are written one after another with nothing between them.
int WriteArgs(lua_State* L, FILE* f, int first) {
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i) {
        const char* d;
        std::size_t n;
        CheckData(L, i, d, n);
        // A short write does not have to set errno. EIO stands in when it is zero, because a zero
        // result would be taken for success.
        if (std::fwrite(d, 1, n, f) != n) return errno ? errno : EIO;
    }
    // Flushing here brings out errors that buffering had postponed, while they can still be
    // reported to the script.
    return std::fflush(f) == 0 ? 0 : errno;
}

int IoWrite(lua_State* L) {
    if (const int err = WriteArgs(L, stdout, 1)) {
        lua_pushnil(L);
        lua_pushstring(L, std::strerror(err));
        lua_pushinteger(L, err);
        return 3;
    }
    lua_pushboolean(L, 1);
    return 1;
}

int IoDump(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    // Mode "wb" empties an existing file at once, so a call with no data arguments leaves an empty
    // file behind.
    FILE* f = std::fopen(name, "wb");
    if (!f) {
        const int err = errno;
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", name, std::strerror(err));
        lua_pushinteger(L, err);
        return 3;
    }
    const int err = WriteArgs(L, f, 2);
    // The file is closed before the result is examined, so both outcomes release it. The error was
    // saved in `err` beforehand, which keeps fclose from disturbing it.
    std::fclose(f);
    if (err) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", name, std::strerror(err));
        lua_pushinteger(L, err);
        return 3;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// --- pb.conv --------------------------------------------------------------------------------

std::uint64_t ConvArg(lua_State* L) {
    return CheckInteger(L, 1, "argument #1");
}
Int64Mode Mode(lua_State* L) {
    return Current(L).opts.int64;
}

int ConvUInt32(lua_State* L) {
    // Keeps the low 32 bits, so 4294967301 comes back as 5. It is pushed as a number because a
    // double holds every unsigned 32-bit value exactly, while lua_Integer can be 32 bits wide and
    // signed.
    lua_pushnumber(L, static_cast<std::uint32_t>(ConvArg(L)));
    return 1;
}
int ConvInt32(lua_State* L) {
    // Narrows to 32 bits and then extends the sign: 4294967295 becomes -1 and then 64 one bits,
    // which is the form a negative int32 takes as a varint.
    const auto v = static_cast<std::int64_t>(static_cast<std::int32_t>(ConvArg(L)));
    Push64(L, static_cast<std::uint64_t>(v), true, Mode(L));
    return 1;
}
int EncSInt32(lua_State* L) {
    // Zigzag places small negative values next to small positive ones so that their varints stay
    // short: -1 becomes 1, 1 becomes 2 and -2 becomes 3.
    lua_pushnumber(L, wire::ZigZag32(static_cast<std::int32_t>(ConvArg(L))));
    return 1;
}
int DecSInt32(lua_State* L) {
    // Undoes the zigzag step: 3 is shifted to 1 and, as its lowest bit was set, has its bits
    // flipped, which gives -2.
    lua_pushnumber(L, wire::UnZigZag32(static_cast<std::uint32_t>(ConvArg(L))));
    return 1;
}
int EncSInt64(lua_State* L) {
    Push64(L, wire::ZigZag64(static_cast<std::int64_t>(ConvArg(L))), true, Mode(L));
    return 1;
}
int DecSInt64(lua_State* L) {
    Push64(L, static_cast<std::uint64_t>(wire::UnZigZag64(ConvArg(L))), false, Mode(L));
    return 1;
}
int EncFloat(lua_State* L) {
    // Returns the bit pattern, not a rounded integer: 1.0 gives 1065353216 (0x3F800000). The value
    // is narrowed to single precision first, so digits beyond that are lost.
    lua_pushnumber(L, wire::FloatBits(static_cast<float>(luaL_checknumber(L, 1))));
    return 1;
}
int DecFloat(lua_State* L) {
    lua_pushnumber(L, wire::BitsFloat(static_cast<std::uint32_t>(ConvArg(L))));
    return 1;
}
int EncDouble(lua_State* L) {
    // The pattern of a double fills 64 bits (1.0 is 0x3FF0000000000000), so it goes through Push64
    // and not through a plain number as the float version does.
    Push64(L, wire::DoubleBits(luaL_checknumber(L, 1)), true, Mode(L));
    return 1;
}
int DecDouble(lua_State* L) {
    lua_pushnumber(L, wire::BitsDouble(ConvArg(L)));
    return 1;
}

// --- pb.buffer ------------------------------------------------------------------------------

Buffer* CheckBuffer(lua_State* L, int idx) {
    return static_cast<Buffer*>(luaL_checkudata(L, idx, kBufferMeta));
}

void AppendArgs(lua_State* L, std::string& out, int first, int top) {
    for (int i = first; i <= top; ++i) {
        const char* d;
        std::size_t n;
        CheckData(L, i, d, n);
        out.append(d, n);
    }
}

// The object is constructed in Lua's memory before the metatable is attached, so __gc cannot meet
// an unconstructed string. The new userdata stays on top of the stack for the caller.
Buffer* NewBuffer(lua_State* L) {
    auto* b = static_cast<Buffer*>(lua_newuserdata(L, sizeof(Buffer)));
    new (b) Buffer();
    luaL_getmetatable(L, kBufferMeta);
    lua_setmetatable(L, -2);
    return b;
}

int BufferNew(lua_State* L) {
    // Counted before the userdata is pushed, so the new buffer is not taken for one of its own
    // initial pieces.
    const int args = lua_gettop(L);
    Buffer* b = NewBuffer(L);
    const int self = lua_gettop(L);
    AppendArgs(L, b->bytes, 1, args);
    lua_settop(L, self);
    return 1;
}

int BufferGc(lua_State* L) {
    Buffer* b = CheckBuffer(L, 1);
    // Swapping with an empty string gives the heap memory back, which clear() need not do. The
    // string that remains is valid and empty, so a buffer can be used again after `delete` and can
    // be collected later without harm.
    std::string().swap(b->bytes);
    return 0;
}

int BufferDelete(lua_State* L) {
    BufferGc(L);
    lua_settop(L, 1);
    return 1;
}

int BufferReset(lua_State* L) {
    Buffer* b = CheckBuffer(L, 1);
    // The new content is gathered aside and swapped in at the end. This lets the buffer itself be
    // among the arguments, and a wrong argument raises its error while the old content is still in
    // place.
    std::string fresh;
    AppendArgs(L, fresh, 2, lua_gettop(L));
    b->bytes.swap(fresh);
    lua_settop(L, 1);
    return 1;
}

int BufferLen(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(CheckBuffer(L, 1)->bytes.size()));
    return 1;
}

int BufferToString(lua_State* L) {
    lua_pushfstring(L, "pb.Buffer: %p", lua_touserdata(L, 1));
    return 1;
}

// Appends the values of `fmt` (arguments from `arg` on).
void PackFormat(lua_State* L, std::string& out, const char* fmt, int arg) {
    // Stack of body starts, one for an unclosed '('. Closing the innermost may insert length
    // bytes, but these go at or after its own start, so the outer starts further down keep their
    // offsets.
    std::vector<std::size_t> open;
    auto next = [&]() {
        // Checked before the value is used, so a format that asks for more than it was given is
        // reported by argument number and not as a bad nil.
        if (arg > lua_gettop(L)) luaL_argerror(L, arg, "value expected");
        return arg++;
    };
    for (const char* p = fmt; *p; ++p) {
        const char c = *p;
        switch (c) {
            case ' ':
                break;
            case 'v':
                wire::PutVarint(out, CheckInteger(L, next(), "type 'uint64'"));
                break;
            case 'd':
                wire::PutFixed32(
                    out, static_cast<std::uint32_t>(CheckInteger(L, next(), "type 'fixed32'")));
                break;
            case 'q':
                wire::PutFixed64(out, CheckInteger(L, next(), "type 'fixed64'"));
                break;
            case 's':
            case 'c': {
                const char* d;
                std::size_t n;
                CheckData(L, next(), d, n);
                // The two cases differ in this line alone: 's' writes the length before the bytes,
                // 'c' writes the bare bytes.
                if (c == 's') wire::PutVarint(out, n);
                out.append(d, n);
                break;
            }
            case '(':
                if (open.size() >= 100) luaL_error(L, "format level overflow");
                // Reserves one byte for a length not known yet. For "(v)" with 150 the output
                // first gets a zero byte, then 96 01, and the ')' turns the zero into 02.
                open.push_back(wire::BeginLength(out));
                break;
            case ')':
                if (open.empty()) luaL_error(L, "unexpected ')' in format");
                wire::EndLength(out, open.back());
                open.pop_back();
                break;
            case '#': {
                // Puts a length in front of bytes that are already written. The argument is the
                // size the output had before them: with 3 bytes present and an argument of 1, the
                // last 2 bytes get the length 2 inserted before them. An argument equal to the
                // current size inserts a zero length.
                const std::uint64_t o = CheckInteger(L, next(), "type 'uint64'");
                if (o > out.size()) luaL_error(L, "encode bytes failed");
                std::string len;
                wire::PutVarint(len, out.size() - o);
                out.insert(static_cast<std::size_t>(o), len);
                break;
            }
            case 'S':
                luaL_error(L, "unknown type message");
                break;
            case 'g':
                luaL_error(L, "unknown type group");
                break;
            default: {
                static const char kinds[] = " FfIUiXxbt!SyuYjJ";
                const char* k = std::strchr(kinds + 1, c);
                int kind = k ? static_cast<int>(k - kinds) : 0;
                if (c == 'y') kind = kBytes;
                if (c == 'u') kind = kUInt32;
                if (!kind || kind == kGroup || kind == kMessage)
                    luaL_error(L, "invalid formater: '%c'", c);
                const int idx = next();
                std::uint64_t v = 0;
                switch (kind) {
                    case kDouble:
                        wire::PutFixed64(out, wire::DoubleBits(luaL_checknumber(L, idx)));
                        continue;
                    case kFloat:
                        wire::PutFixed32(
                            out, wire::FloatBits(static_cast<float>(luaL_checknumber(L, idx))));
                        continue;
                    case kBool:
                        out.push_back(lua_toboolean(L, idx) ? 1 : 0);
                        continue;
                    case kString:
                    case kBytes: {
                        const char* d;
                        std::size_t n;
                        CheckData(L, idx, d, n);
                        wire::PutVarint(out, n);
                        out.append(d, n);
                        continue;
                    }
                    default:
                        break;
                }
                // The text lets an error from CheckInteger name the expected type. It has to be
                // popped again, because `next` compares with the stack height and one value too
                // many would make a missing argument look present.
                lua_pushfstring(L, "type '%s'", KindName(kind));
                v = CheckInteger(L, idx, lua_tostring(L, -1));
                lua_pop(L, 1);
                switch (kind) {
                    case kInt32:
                        // The sign is extended to 64 bits, so a negative int32 takes ten bytes on
                        // the wire, and -1 is written as nine FF bytes and 01.
                        wire::PutVarint(out,
                                        static_cast<std::uint64_t>(static_cast<std::int32_t>(v)));
                        break;
                    case kUInt32:
                        // Cut to 32 bits without extending the sign, so the varint is at most five
                        // bytes long.
                        wire::PutVarint(out, static_cast<std::uint32_t>(v));
                        break;
                    case kSInt32:
                        wire::PutVarint(out, wire::ZigZag32(static_cast<std::int32_t>(v)));
                        break;
                    case kSInt64:
                        wire::PutVarint(out, wire::ZigZag64(static_cast<std::int64_t>(v)));
                        break;
                    case kFixed32:
                    case kSFixed32:
                        wire::PutFixed32(out, static_cast<std::uint32_t>(v));
                        break;
                    case kFixed64:
                    case kSFixed64:
                        wire::PutFixed64(out, v);
                        break;
                    default:
                        wire::PutVarint(out, v);
                        break;
                }
            }
        }
    }
    // A group left open would still carry its placeholder zero as length, so the call ends in an
    // error instead of returning.
    if (!open.empty()) luaL_error(L, "unmatch '(' in format");
}

int BufferPack(lua_State* L) {
    // As a method, or with a buffer first, this appends to that buffer and returns it. Called with
    // a format first, it builds a string, and the format and values each sit one place earlier.
    if (Buffer* b = TestBuffer(L, 1)) {
        PackFormat(L, b->bytes, luaL_checkstring(L, 2), 3);
        lua_settop(L, 1);
        return 1;
    }
    std::string out;
    PackFormat(L, out, luaL_checkstring(L, 1), 2);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// --- pb.slice -------------------------------------------------------------------------------

Slice* CheckSlice(lua_State* L, int idx) {
    return static_cast<Slice*>(luaL_checkudata(L, idx, kSliceMeta));
}

// Puts the slice into its empty state: no reference, no data, no levels. The other methods
// recognise it by the empty level list. It can be called twice, since luaL_unref ignores
// LUA_NOREF.
void SliceRelease(lua_State* L, Slice* s) {
    luaL_unref(L, LUA_REGISTRYINDEX, s->ref);
    s->ref = LUA_NOREF;
    s->data = nullptr;
    s->size = 0;
    s->levels.clear();
}

// Shared by `new` and `reset`. Nil or no data leaves the slice empty. Otherwise the optional range
// after the data argument picks the part that becomes the outermost level.
void SliceSet(lua_State* L, Slice* s, int dataIdx) {
    SliceRelease(L, s);
    s->raw = false;
    if (lua_isnoneornil(L, dataIdx)) return;
    const char* d;
    std::size_t n, b, e;
    CheckData(L, dataIdx, d, n);
    Range(L, dataIdx + 1, n, b, e);
    // Keep the bytes alive: a string is referenced; a buffer's or slice's view is copied.
    if (lua_type(L, dataIdx) == LUA_TSTRING)
        lua_pushvalue(L, dataIdx);
    else
        lua_pushlstring(L, d, n);
    // The pointer is taken from the string about to be referenced, because `d` may still point
    // into a buffer that can change later. luaL_ref pops that string, and from then on the
    // registry entry is what keeps the pointer valid.
    d = lua_tostring(L, -1);
    s->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    s->data = d;
    s->size = n;
    // Levels are zero-based offsets into the full data, with the cursor starting at the beginning
    // of the range. For "abcdef" with range 2 to 4 the level runs from 1 up to, but not including,
    // 4.
    s->levels.push_back({b, b, e});
}

int SliceNew(lua_State* L) {
    auto* s = static_cast<Slice*>(lua_newuserdata(L, sizeof(Slice)));
    new (s) Slice();
    luaL_getmetatable(L, kSliceMeta);
    lua_setmetatable(L, -2);
    // Moving the new userdata to the bottom shifts the arguments up by one, so the data that came
    // first is now at index 2, the same place `reset` finds it.
    lua_insert(L, 1);
    SliceSet(L, s, 2);
    lua_settop(L, 1);
    return 1;
}

int SliceGc(lua_State* L) {
    Slice* s = CheckSlice(L, 1);
    SliceRelease(L, s);
    // Clearing a vector keeps its capacity, and no destructor runs on this userdata, so the memory
    // is asked back here. The slice stays a valid empty one that `reset` can fill again.
    s->levels.shrink_to_fit();
    return 0;
}

int SliceDelete(lua_State* L) {
    SliceGc(L);
    lua_settop(L, 1);
    return 1;
}

int SliceReset(lua_State* L) {
    SliceSet(L, CheckSlice(L, 1), 2);
    lua_settop(L, 1);
    return 1;
}

// Gives two results: the bytes left in the innermost level and the one-based position of the
// cursor within it. After reading 2 of 5 bytes they are 3 and 3. An empty slice gives 0 and 0.
int SliceLen(lua_State* L) {
    Slice* s = CheckSlice(L, 1);
    if (s->levels.empty()) {
        lua_pushinteger(L, 0);
        lua_pushinteger(L, 0);
        return 2;
    }
    const Slice::View& v = s->levels.back();
    lua_pushinteger(L, static_cast<lua_Integer>(v.end - v.pos));
    lua_pushinteger(L, static_cast<lua_Integer>(v.pos - v.start + 1));
    return 2;
}

int SliceToString(lua_State* L) {
    Slice* s = CheckSlice(L, 1);
    lua_pushfstring(L, "pb.Slice: %p%s", static_cast<void*>(s), s->raw ? " (raw)" : "");
    return 1;
}

int SliceLevel(lua_State* L) {
    Slice* s = CheckSlice(L, 1);
    if (s->raw) luaL_error(L, "unsupport operation for raw mode slice");
    const auto depth = static_cast<lua_Integer>(s->levels.size());
    if (lua_isnoneornil(L, 2)) {
        lua_pushinteger(L, depth);
        return 1;
    }
    lua_Integer n = luaL_checkinteger(L, 2);
    // A negative level counts from the innermost: with three levels, -1 becomes 3. What is still
    // outside 1 to depth gives no results.
    if (n < 0) n += depth + 1;
    if (n < 1 || n > depth) return 0;
    const Slice::View& v = s->levels[static_cast<std::size_t>(n - 1)];
    // Offsets are counted over the full data and made one-based. `end` needs no correction,
    // because a zero-based exclusive end is the same number as a one-based inclusive one.
    lua_pushinteger(L, static_cast<lua_Integer>(v.pos + 1));
    lua_pushinteger(L, static_cast<lua_Integer>(v.start + 1));
    lua_pushinteger(L, static_cast<lua_Integer>(v.end));
    return 3;
}

// Adds a level over part of the current one. Without arguments it reads a length at the cursor and
// enters the bytes behind it. With a range it enters that part of the current level, counted from
// the level's start, and leaves the cursor alone.
int SliceEnter(lua_State* L) {
    Slice* s = CheckSlice(L, 1);
    if (s->raw) luaL_error(L, "unsupport operation for raw mode slice");
    if (s->levels.empty()) luaL_error(L, "bytes wireformat expected at offset 1");
    if (s->levels.size() >= 100) luaL_error(L, "level overflow");
    Slice::View& v = s->levels.back();
    if (lua_isnoneornil(L, 2)) {
        wire::Reader r{reinterpret_cast<const std::uint8_t*>(s->data + v.pos),
                       reinterpret_cast<const std::uint8_t*>(s->data + v.end)};
        std::uint64_t len = 0;
        if (!r.Varint(len) || len > r.Left())
            luaL_error(L, "bytes wireformat expected at offset %d", static_cast<int>(v.pos + 1));
        const auto start = static_cast<std::size_t>(reinterpret_cast<const char*>(r.p) - s->data);
        // The outer cursor is moved past the block now, so reading continues behind it after
        // `leave`. This has to come before push_back, which may move the vector and leave `v`
        // dangling. With the cursor at 10 and a length byte of 2, the new level is 11 to 13 and
        // the outer cursor becomes 13.
        v.pos = start + len;
        s->levels.push_back({start, start, start + len});
    } else {
        std::size_t b, e;
        Range(L, 2, v.end - v.start, b, e);
        s->levels.push_back({v.start + b, v.start + b, v.start + e});
    }
    lua_settop(L, 1);
    return 1;
}

int SliceLeave(lua_State* L) {
    Slice* s = CheckSlice(L, 1);
    if (s->raw) luaL_error(L, "unsupport operation for raw mode slice");
    const lua_Integer n = luaL_optinteger(L, 2, 1);
    const auto depth = static_cast<lua_Integer>(s->levels.size());
    if (n > depth)
        luaL_error(L, "level (%d) exceed max level %d", static_cast<int>(n),
                   static_cast<int>(depth));
    // The outermost level stays even when n equals the depth, so a filled slice keeps something to
    // read. A count of zero or less removes nothing. The results are the slice and the depth that
    // remains.
    for (lua_Integer i = 0; i < n && s->levels.size() > 1; ++i) s->levels.pop_back();
    lua_settop(L, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(s->levels.size()));
    return 2;
}

// Reads values from `pos` up to `end` as the format directs, pushes them and returns how many.
// `pos` belongs to the caller and moves on with each value, which is how a slice remembers its
// place between calls. Offsets shown to the script are one-based from `start`.
int UnpackFormat(lua_State* L, const char* base, std::size_t start, std::size_t& pos,
                 std::size_t end, const char* fmt, int arg) {
    const int before = lua_gettop(L);
    const Int64Mode mode = Current(L).opts.int64;
    for (const char* p = fmt; *p; ++p) {
        const char c = *p;
        if (c == ' ') continue;
        wire::Reader r{reinterpret_cast<const std::uint8_t*>(base + pos),
                       reinterpret_cast<const std::uint8_t*>(base + end)};
        const int off = static_cast<int>(pos - start + 1);
        // Run once a value has been read in full. An item that fails raises its error first, so
        // the cursor still stands in front of it, while the items before it remain consumed.
        auto done = [&]() {
            pos = static_cast<std::size_t>(reinterpret_cast<const char*>(r.p) - base);
        };
        if (c == '@') {
            lua_pushinteger(L, off);
            continue;
        }
        if (c == '*' || c == '+') {
            const lua_Integer v = luaL_checkinteger(L, arg++);
            // '*' takes a one-based position within the level, '+' a distance from the cursor that
            // may be negative. At offset 4, '*' with 1 goes back to 0 and '+' with -2 goes to 2.
            // Targets outside the level are clamped to its ends.
            lua_Integer np = c == '*' ? v - 1 : static_cast<lua_Integer>(pos - start) + v;
            if (np < 0) np = 0;
            if (np > static_cast<lua_Integer>(end - start))
                np = static_cast<lua_Integer>(end - start);
            pos = start + static_cast<std::size_t>(np);
            continue;
        }
        // Tested after '@', '*' and '+', which therefore still work at the end of the data. For a
        // value, one nil is pushed and the rest of the format is dropped, so the script may get
        // fewer results than it asked for.
        if (r.AtEnd()) {
            lua_pushnil(L);
            break;
        }
        std::uint64_t v = 0;
        std::uint32_t v32 = 0;
        switch (c) {
            case 'v':
                if (!r.Varint(v)) luaL_error(L, "invalid varint value at offset %d", off);
                Push64(L, v, true, mode);
                done();
                continue;
            case 'd':
                if (!r.Fixed32(v32)) luaL_error(L, "invalid fixed32 value at offset %d", off);
                lua_pushnumber(L, v32);
                done();
                continue;
            case 'q':
                if (!r.Fixed64(v)) luaL_error(L, "invalid fixed64 value at offset %d", off);
                Push64(L, v, true, mode);
                done();
                continue;
            case 's':
            case 'S':
            case 't':
            case 'y':
                // The length comes from the data, so it is compared with what is left before the
                // bytes are read.
                if (!r.Varint(v) || v > r.Left())
                    luaL_error(L, "invalid bytes value at offset %d", off);
                lua_pushlstring(L, reinterpret_cast<const char*>(r.p), v);
                r.p += v;
                done();
                continue;
            case 'c': {
                const lua_Integer n = luaL_checkinteger(L, arg++);
                if (n < 0 || static_cast<std::size_t>(n) > r.Left())
                    luaL_error(L, "invalid sub string at offset %d", off);
                lua_pushlstring(L, reinterpret_cast<const char*>(r.p), static_cast<std::size_t>(n));
                r.p += n;
                done();
                continue;
            }
            default:
                break;
        }
        static const char kinds[] = " FfIUiXxbt!SyuYjJ";
        const char* k = std::strchr(kinds + 1, c);
        int kind = k ? static_cast<int>(k - kinds) : 0;
        if (c == 'u') kind = kUInt32;
        if (!kind || kind == kGroup || kind == kMessage) luaL_error(L, "invalid formater: '%c'", c);
        const int w = KindWire(kind);
        // The wire type decides which variable is filled: four-byte values land in `v32`, the
        // others in `v`. The kind then decides how those bits are shown to Lua.
        bool ok = w == wire::kBit32   ? r.Fixed32(v32)
                  : w == wire::kBit64 ? r.Fixed64(v)
                                      : r.Varint(v);
        if (!ok)
            luaL_error(L, "invalid %s value at offset %d",
                       w == wire::kBit32   ? "fixed32"
                       : w == wire::kBit64 ? "fixed64"
                                           : "varint",
                       off);
        done();
        switch (kind) {
            case kDouble:
                lua_pushnumber(L, wire::BitsDouble(v));
                break;
            case kFloat:
                lua_pushnumber(L, wire::BitsFloat(v32));
                break;
            case kBool:
                lua_pushboolean(L, v != 0);
                break;
            case kInt32:
                // The low 32 bits are taken and their sign extended, so the ten-byte varint of -1
                // and the five-byte varint of 4294967295 both come out as -1.
                Push64(L, static_cast<std::uint64_t>(static_cast<std::int32_t>(v)), false, mode);
                break;
            case kUInt32:
                lua_pushnumber(L, static_cast<std::uint32_t>(v));
                break;
            case kSInt32:
                lua_pushnumber(L, wire::UnZigZag32(static_cast<std::uint32_t>(v)));
                break;
            case kSInt64:
                Push64(L, static_cast<std::uint64_t>(wire::UnZigZag64(v)), false, mode);
                break;
            case kFixed32:
                lua_pushnumber(L, v32);
                break;
            case kSFixed32:
                lua_pushnumber(L, static_cast<std::int32_t>(v32));
                break;
            case kUInt64:
            case kFixed64:
                Push64(L, v, true, mode);
                break;
            default:
                Push64(L, v, false, mode);
                break;
        }
    }
    return lua_gettop(L) - before;
}

int SliceUnpack(lua_State* L) {
    // For a string or buffer the position is local, so each call starts again at the first byte.
    // For a slice the innermost level's own cursor is passed, and the next call continues where
    // this one stopped.
    if (lua_type(L, 1) == LUA_TSTRING || TestBuffer(L, 1)) {
        // slice.unpack(data, fmt, ...): over a whole string or buffer
        const char* d;
        std::size_t n;
        CheckData(L, 1, d, n);
        std::size_t pos = 0;
        return UnpackFormat(L, d, 0, pos, n, luaL_checkstring(L, 2), 3);
    }
    Slice* s = CheckSlice(L, 1);
    const char* fmt = luaL_checkstring(L, 2);
    // A slice without data answers nil, the same as a level that has been read to its end.
    if (s->levels.empty()) {
        lua_pushnil(L);
        return 1;
    }
    Slice::View& v = s->levels.back();
    return UnpackFormat(L, s->data, v.start, v.pos, v.end, fmt, 3);
}

// --- pb.unsafe ------------------------------------------------------------------------------

const char* CheckPointer(lua_State* L, int idx) {
    const char* p = static_cast<const char*>(lua_touserdata(L, idx));
    if (!p) {
        lua_pushfstring(L, "userdata expected, got %s", luaL_typename(L, idx));
        luaL_argerror(L, idx, lua_tostring(L, -1));
    }
    return p;
}

int UnsafeLoad(lua_State* L) {
    const char* p = CheckPointer(L, 1);
    return LoadBytes(L, p, static_cast<std::size_t>(luaL_checkinteger(L, 2)));
}

int UnsafeDecode(lua_State* L) {
    Type* t = CheckType(L, 1);
    const char* p = CheckPointer(L, 2);
    return DecodeBytes(L, t, p, static_cast<std::size_t>(luaL_checkinteger(L, 3)), 4);
}

// Builds a slice straight over foreign memory: nothing is copied and no reference is taken, so the
// script must keep that memory alive and unchanged as long as it reads from the slice. `raw` makes
// `level`, `enter` and `leave` refuse it, until `reset` gives it ordinary data.
int UnsafeSlice(lua_State* L) {
    const char* p = CheckPointer(L, 1);
    const auto n = static_cast<std::size_t>(luaL_checkinteger(L, 2));
    auto* s = static_cast<Slice*>(lua_newuserdata(L, sizeof(Slice)));
    new (s) Slice();
    luaL_getmetatable(L, kSliceMeta);
    lua_setmetatable(L, -2);
    s->data = p;
    s->size = n;
    s->raw = true;
    s->levels.push_back({0, 0, n});
    return 1;
}

int UnsafeToUserdata(lua_State* L) {
    const char* d;
    std::size_t n;
    // A value that holds no bytes gives a null pointer and 0 instead of an error. Otherwise the
    // pointer is borrowed from the argument, and it is good as long as the script keeps that value
    // and does not change it.
    if (!DataArg(L, 1, d, n)) {
        lua_pushlightuserdata(L, nullptr);
        lua_pushinteger(L, 0);
        return 2;
    }
    lua_pushlightuserdata(L, const_cast<char*>(d));
    lua_pushinteger(L, static_cast<lua_Integer>(n));
    return 2;
}

// Each Lua state keeps its own types: there is no database shared between states.
int UnsafeUse(lua_State* L) {
    const std::string which = luaL_checkstring(L, 1);
    if (which != "global" && which != "local") luaL_argerror(L, 1, "invalid option");
    // The choice switches nothing; the result tells the script whether it asked for "local", which
    // is how types are kept here.
    lua_pushboolean(L, which == "local");
    return 1;
}

// Leaves the metatable on the stack. It is its own __index, so a method call on a userdata finds
// the functions in it, and the same table can be handed out as the module.
void NewMeta(lua_State* L, const char* name, const luaL_Reg* methods) {
    luaL_newmetatable(L, name);
    luaL_register(L, nullptr, methods);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
}

// buffer(...) and slice(...) call the module table: drop it and make a new one.
int BufferCall(lua_State* L) {
    lua_remove(L, 1);
    return BufferNew(L);
}
int SliceCall(lua_State* L) {
    lua_remove(L, 1);
    return SliceNew(L);
}

void Preload(lua_State* L, const char* name, lua_CFunction open) {
    lua_getglobal(L, "package");
    // Without a `package` table there is nowhere to register, and the companion is skipped
    // quietly. Otherwise the opener is merely stored, and it runs when a script first requires the
    // name.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, open);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

// Run by the openers of `pb` and its companions, so they can be loaded in whatever order. A
// metatable that exists is left as it is, which keeps methods that scripts have added to it.
void EnsureMetatables(lua_State* L) {
    if (luaL_newmetatable(L, kStateMeta)) {
        lua_pushcfunction(L, StateGc);
        lua_setfield(L, -2, "__gc");
        // `state:setdefault()` passes the state as first argument, so it does the same as
        // `pb.state(state)`.
        lua_newtable(L);
        lua_pushcfunction(L, StateFn);
        lua_setfield(L, -2, "setdefault");
        lua_setfield(L, -2, "__index");
    }
    // luaL_newmetatable pushes the table whether it was new or not, so the pop stands outside the
    // condition.
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, kBufferMeta);
    const bool haveBuffer = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!haveBuffer) {
        static const luaL_Reg methods[] = {{"new", BufferNew},       {"reset", BufferReset},
                                           {"delete", BufferDelete}, {"tohex", ToHex},
                                           {"result", Result},       {"fromhex", FromHex},
                                           {"pack", BufferPack},     {"__gc", BufferGc},
                                           {"__len", BufferLen},     {"__tostring", BufferToString},
                                           {nullptr, nullptr}};
        NewMeta(L, kBufferMeta, methods);
        lua_pushcfunction(L, BufferCall);
        lua_setfield(L, -2, "__call");
        lua_pushvalue(L, -1);
        lua_setmetatable(L, -2);  // buffer(...) works on the module table
        lua_pop(L, 1);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kSliceMeta);
    const bool haveSlice = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!haveSlice) {
        static const luaL_Reg methods[] = {{"new", SliceNew},
                                           {"reset", SliceReset},
                                           {"delete", SliceDelete},
                                           {"tohex", ToHex},
                                           {"result", Result},
                                           {"fromhex", FromHex},
                                           {"unpack", SliceUnpack},
                                           {"level", SliceLevel},
                                           {"enter", SliceEnter},
                                           {"leave", SliceLeave},
                                           {"__gc", SliceGc},
                                           {"__len", SliceLen},
                                           {"__tostring", SliceToString},
                                           {nullptr, nullptr}};
        NewMeta(L, kSliceMeta, methods);
        lua_pushcfunction(L, SliceCall);
        lua_setfield(L, -2, "__call");
        lua_pushvalue(L, -1);
        // As with buffers, the table is made its own metatable, because Lua looks for __call in
        // the metatable of the called value and here that value is the module table.
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
}

int NewLib(lua_State* L, const luaL_Reg* fns) {
    EnsureMetatables(L);
    lua_newtable(L);
    luaL_register(L, nullptr, fns);
    return 1;
}

}  // namespace

namespace pb {
// Pushes the type's table of defaults, built on first use and then kept by reference, so later
// calls return the same table, including changes made to it. Members of a oneof, repeated fields
// and message fields are left out.
void PushDefaultsTable(lua_State* L, State& s, Type* t) {
    if (t->defaultsRef != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, t->defaultsRef);
        return;
    }
    lua_newtable(L);
    for (auto& f : t->fields) {
        if (f->oneof >= 0 || f->repeated || f->kind == kMessage) continue;
        lua_pushlstring(L, f->name.data(), f->name.size());
        // The name is already on the stack as key. When PushDefault has no value to give, that key
        // alone is popped, which keeps the table on top for the next round.
        if (PushDefault(L, s, f.get(), t->proto3))
            lua_rawset(L, -3);
        else
            lua_pop(L, 1);
    }
    // Pointing __index at the table itself lets it serve directly as a metatable: reading a
    // missing field of a message then finds the default here.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    // luaL_ref pops what it stores, so a second copy is pushed to leave one for the caller.
    lua_pushvalue(L, -1);
    t->defaultsRef = luaL_ref(L, LUA_REGISTRYINDEX);
}
}  // namespace pb

int OpenPb(lua_State* L) {
    static const luaL_Reg fns[] = {
        {"load", Load},         {"loadfile", LoadFile}, {"encode", Encode},
        {"decode", Decode},     {"pack", Pack},         {"unpack", Unpack},
        {"types", Types},       {"type", TypeInfo},     {"fields", Fields},
        {"field", FieldInfo},   {"enum", Enum},         {"typefmt", TypeFmt},
        {"defaults", Defaults}, {"hook", Hook},         {"encode_hook", EncodeHook},
        {"clear", Clear},       {"option", Option},     {"state", StateFn},
        {"tohex", ToHex},       {"fromhex", FromHex},   {"result", Result},
        {nullptr, nullptr}};
    // Done on opening "pb", so the companions can be required by name afterwards. Opening a
    // companion does not register the others.
    Preload(L, "pb.io", OpenPbIo);
    Preload(L, "pb.conv", OpenPbConv);
    Preload(L, "pb.buffer", OpenPbBuffer);
    Preload(L, "pb.slice", OpenPbSlice);
    Preload(L, "pb.unsafe", OpenPbUnsafe);
    return NewLib(L, fns);
}

int OpenPbIo(lua_State* L) {
    static const luaL_Reg fns[] = {
        {"read", IoRead}, {"write", IoWrite}, {"dump", IoDump}, {nullptr, nullptr}};
    return NewLib(L, fns);
}

int OpenPbConv(lua_State* L) {
    // Both uint32 entries share one function because encoding and decoding come to the same step,
    // keeping the low 32 bits.
    static const luaL_Reg fns[] = {{"encode_uint32", ConvUInt32},
                                   {"decode_uint32", ConvUInt32},
                                   {"encode_int32", ConvInt32},
                                   {"decode_int32", ConvInt32},
                                   {"encode_sint32", EncSInt32},
                                   {"decode_sint32", DecSInt32},
                                   {"encode_sint64", EncSInt64},
                                   {"decode_sint64", DecSInt64},
                                   {"encode_float", EncFloat},
                                   {"decode_float", DecFloat},
                                   {"encode_double", EncDouble},
                                   {"decode_double", DecDouble},
                                   {nullptr, nullptr}};
    return NewLib(L, fns);
}

int OpenPbBuffer(lua_State* L) {
    EnsureMetatables(L);
    // The module is the metatable of the buffers themselves, so a function a script adds to the
    // module can be called as a method on existing buffers too.
    luaL_getmetatable(L, kBufferMeta);
    return 1;
}

int OpenPbSlice(lua_State* L) {
    EnsureMetatables(L);
    luaL_getmetatable(L, kSliceMeta);
    return 1;
}

int OpenPbUnsafe(lua_State* L) {
    static const luaL_Reg fns[] = {{"load", UnsafeLoad},   {"decode", UnsafeDecode},
                                   {"slice", UnsafeSlice}, {"touserdata", UnsafeToUserdata},
                                   {"use", UnsafeUse},     {nullptr, nullptr}};
    return NewLib(L, fns);
}

}  // namespace corvanta::platform::lua::modules
