/*
 * Converts between Lua tables and protobuf wire bytes, driven by Type and Field descriptors and by
 * the options and hooks in State. Encoder walks a table and appends to one output string,
 * recursing from Message through Field and Single back to Message for nested values. Decoder runs
 * the other way: it reads tags, pushes values on the Lua stack and stores them in a table that
 * FillDefaults may have prepared. Both refer to tables by absolute stack index, because pushes in
 * between would shift relative ones. Mismatched or malformed values raise Lua errors from inside
 * the recursion.
 */
#include "platform/lua/modules/pb/PbCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/lua/modules/common/Wire.h"

namespace corvanta::platform::lua::modules::pb {

namespace {

using wire::Reader;

// Pushes exactly one value either way, which callers use as the table key. The registry slot, when
// there is one, spares Lua from hashing the name bytes again.
void PushName(lua_State* L, const Field* f) {
    if (f->nameRef != LUA_NOREF)
        lua_rawgeti(L, LUA_REGISTRYINDEX, f->nameRef);
    else
        lua_pushlstring(L, f->name.data(), f->name.size());
}

// Accepts any run of '#', '+' and '-' before decimal or 0x digits, so the strings Push64 makes can
// be read back. Returns false and leaves `out` alone for an empty string, a bare prefix or a stray
// character. The arithmetic is modulo 2^64, with no check for overflow.
bool ParseIntString(const char* s, std::size_t n, std::uint64_t& out) {
    std::size_t i = 0;
    bool neg = false;
    while (i < n && (s[i] == '#' || s[i] == '+' || s[i] == '-')) {
        // Each minus flips the sign, so "--5" gives 5.
        if (s[i] == '-') neg = !neg;
        ++i;
    }
    if (i == n) return false;
    std::uint64_t v = 0;
    // Needs at least one character after the "0x"; a bare "0x" goes to the decimal branch and
    // fails there on the 'x'.
    if (n - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        for (i += 2; i < n; ++i) {
            const char c = s[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v << 4 | static_cast<unsigned>(d);
        }
    } else {
        for (; i < n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
        }
    }
    // Two's complement negation in unsigned arithmetic: "#-1" yields 0xFFFFFFFFFFFFFFFF, which
    // callers cast back to -1.
    out = neg ? ~v + 1 : v;
    return true;
}

// 0: converted; 1: neither number nor string; 2: a string that is no integer.
int IntegerOf(lua_State* L, int idx, std::uint64_t& v) {
    const int t = lua_type(L, idx);
    if (t == LUA_TNUMBER) {
        const double d = lua_tonumber(L, idx);
        // The upper bound is exclusive because 2^63 itself does not fit an int64 and casting it
        // would be undefined. Written as a negated test so that NaN, for which both comparisons
        // are false, is refused too.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            luaL_error(L, "number has no integer representation");
        // The cast drops a fraction toward zero, so 2.7 becomes 2. Going through int64 first gives
        // negative numbers their two's complement bits.
        v = static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
        return 0;
    }
    if (t == LUA_TSTRING) {
        std::size_t n;
        const char* s = lua_tolstring(L, idx, &n);
        return ParseIntString(s, n, v) ? 0 : 2;
    }
    return 1;
}

// luaL_error does not return; the abort only lets the compiler accept [[noreturn]]. Callers rely
// on that to end a switch case without a break. The value at `idx` must be a string, as it is
// printed with %s.
[[noreturn]] void FormatError(lua_State* L, int idx) {
    luaL_error(L, "integer format error: '%s'", lua_tostring(L, idx));
    std::abort();
}

// Calls the hook in registry slot `ref` with the value at `idx`; a non-nil result replaces it
// there.
void RunHook(lua_State* L, int ref, int idx) {
    // The stack height is the same before and after. `idx` has to be absolute, since the hook is
    // pushed before the value is fetched.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    if (lua_isnil(L, -1))
        lua_pop(L, 1);
    else
        lua_replace(L, idx);
}

// Expects the new container on top of the stack and leaves it there; without a registered
// metatable it does nothing.
void SetContainerMeta(lua_State* L, int ref) {
    if (ref == LUA_NOREF) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_setmetatable(L, -2);
}

// Appends to a string owned by the caller and lives for one encode call. `depth` counts open
// messages and is not restored when an error leaves the recursion, so an instance must not be
// reused after one.
class Encoder {
  public:
    Encoder(lua_State* L, State& s, std::string& out) : L(L), s(s), out(out) {}

    void Message(Type* t, int idx) {
        // The outermost message counts as level 1, so exactly kMaxDepth levels are accepted.
        if (++depth > wire::kMaxDepth)
            luaL_error(L, "message nested too deep (more than %d levels)", wire::kMaxDepth);
        // Recursion leaves keys, values and hook copies of the outer levels on the Lua stack, so
        // every level reserves its own slots.
        luaL_checkstack(L, 8, "message nested too deep");
        // With encodeOrder the output follows the descriptor's field order and is repeatable. The
        // other branch follows lua_next, whose order is unspecified, but visits only the keys
        // present. Both read raw, so defaults that a metatable would supply are not encoded.
        if (s.opts.encodeOrder) {
            for (auto& f : t->fields) {
                PushName(L, f.get());
                lua_rawget(L, idx);
                if (!lua_isnil(L, -1)) Field(t, f.get(), lua_gettop(L));
                lua_pop(L, 1);
            }
        } else {
            lua_pushnil(L);
            while (lua_next(L, idx)) {
                // The type is tested before lua_tolstring because that call turns a number key
                // into a string in place, which would confuse the next lua_next. Keys that name no
                // field are ignored.
                if (lua_type(L, -2) == LUA_TSTRING) {
                    std::size_t n;
                    const char* k = lua_tolstring(L, -2, &n);
                    if (::corvanta::platform::lua::modules::pb::Field* f =
                            t->FindName(std::string_view(k, n)))
                        Field(t, f, lua_gettop(L));
                }
                lua_pop(L, 1);
            }
        }
        --depth;
    }

    // Decides the layout of a field: a single value, map entries, one packed block, or one tagged
    // element after another. `vidx` must be absolute. Lists are read from index 1 up to the first
    // nil, so {1, nil, 3} writes only the 1.
    void Field(const Type* owner, ::corvanta::platform::lua::modules::pb::Field* f, int vidx) {
        if (f->type && !f->type->defined) return;  // its type was cleared
        if (!f->repeated) {
            // A zero is left out only for a proto3 field outside a oneof. A oneof member is
            // written even when zero, because its presence tells the reader which member is set.
            const bool suppress = owner->proto3 && f->oneof < 0 && !s.opts.encodeDefaults;
            Single(f, vidx, true, suppress);
            return;
        }
        if (!lua_istable(L, vidx))
            luaL_error(L, "table expected at field '%s', got %s", f->name.c_str(),
                       luaL_typename(L, vidx));
        if (f->type && f->type->isMap) {
            Map(f, vidx);
            return;
        }
        if (f->packed) {
            // Peeks at the first element, since the tag must not be written for an empty proto3
            // list. For other owners an empty list still yields a tag and a zero length.
            lua_rawgeti(L, vidx, 1);
            const bool empty = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (empty && owner->proto3) return;
            wire::PutTag(out, static_cast<std::uint32_t>(f->number), wire::kBytes);
            const std::size_t body = wire::BeginLength(out);
            for (int i = 1;; ++i) {
                lua_rawgeti(L, vidx, i);
                if (lua_isnil(L, -1)) {
                    lua_pop(L, 1);
                    break;
                }
                // Elements in the block carry no tag and zeros are kept: dropping the 0 from {3,
                // 0, 5} would move the 5 to second place.
                Single(f, lua_gettop(L), false, false);
                lua_pop(L, 1);
            }
            wire::EndLength(out, body);
            return;
        }
        for (int i = 1;; ++i) {
            lua_rawgeti(L, vidx, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            Single(f, lua_gettop(L), true, false);
            lua_pop(L, 1);
        }
    }

    // One value of field f (a scalar, enum, string or message), with its tag when `tagged`;
    // zero values are left out when `suppress`.
    void Single(::corvanta::platform::lua::modules::pb::Field* f, int vidx, bool tagged,
                bool suppress) {
        const auto number = static_cast<std::uint32_t>(f->number);
        // Kinds with their own conversion return from inside this switch. The integer kinds fall
        // out of it and share the conversion below.
        switch (f->kind) {
            case kMessage: {
                if (!f->type || !f->type->defined) return;
                int idx = vidx;
                if (s.opts.encHooks && f->type->encHookRef != LUA_NOREF) {
                    // The hook works on a pushed copy, so the caller's slot stays as it was. That
                    // matters in Map, where a slot may hold the key lua_next still needs.
                    lua_pushvalue(L, vidx);
                    idx = lua_gettop(L);
                    RunHook(L, f->type->encHookRef, idx);
                }
                // Checked after the hook, which may turn some other value into a table.
                if (!lua_istable(L, idx))
                    luaL_error(L, "table expected at field '%s', got %s", f->name.c_str(),
                               luaL_typename(L, idx));
                if (tagged) wire::PutTag(out, number, wire::kBytes);
                // The body length is known only once the nested message has been written, so it is
                // settled by EndLength, given the position kept here.
                const std::size_t body = wire::BeginLength(out);
                Message(f->type, idx);
                wire::EndLength(out, body);
                if (idx != vidx) lua_pop(L, 1);
                return;
            }
            case kGroup:
                luaL_error(L, "unknown type group");
                return;
            case kString:
            case kBytes: {
                const char* d;
                std::size_t n;
                if (!DataArg(L, vidx, d, n))
                    luaL_error(L, "string expected for field '%s', got %s", f->name.c_str(),
                               luaL_typename(L, vidx));
                if (suppress && n == 0) return;
                if (tagged) wire::PutTag(out, number, wire::kBytes);
                wire::PutVarint(out, n);
                out.append(d, n);
                return;
            }
            case kEnum: {
                int idx = vidx;
                if (s.opts.encHooks && f->type && f->type->encHookRef != LUA_NOREF) {
                    lua_pushvalue(L, vidx);
                    idx = lua_gettop(L);
                    RunHook(L, f->type->encHookRef, idx);
                }
                // `v` is taken before the hook's copy is popped, so the early return for a
                // suppressed zero also leaves the stack balanced.
                const std::int64_t v = EnumValue(f, idx);
                if (idx != vidx) lua_pop(L, 1);
                if (suppress && v == 0) return;
                if (tagged) wire::PutTag(out, number, wire::kVarint);
                // Sign extension to 64 bits makes a negative enum value a ten-byte varint.
                wire::PutVarint(out, static_cast<std::uint64_t>(v));
                return;
            }
            case kBool: {
                // Lua truthiness applies: only nil and false encode as false, so the number 0
                // encodes as true.
                const bool b = lua_toboolean(L, vidx);
                if (suppress && !b) return;
                if (tagged) wire::PutTag(out, number, wire::kVarint);
                out.push_back(b ? 1 : 0);
                return;
            }
            case kDouble:
            case kFloat: {
                // lua_isnumber also accepts numeric strings such as "1.5".
                if (!lua_isnumber(L, vidx))
                    luaL_error(L, "number expected for field '%s', got %s", f->name.c_str(),
                               luaL_typename(L, vidx));
                const double d = lua_tonumber(L, vidx);
                // Negative zero compares equal to 0 but has different bits, so it is written
                // rather than suppressed.
                if (suppress && d == 0 && !std::signbit(d)) return;
                if (f->kind == kDouble) {
                    if (tagged) wire::PutTag(out, number, wire::kBit64);
                    wire::PutFixed64(out, wire::DoubleBits(d));
                } else {
                    if (tagged) wire::PutTag(out, number, wire::kBit32);
                    wire::PutFixed32(out, wire::FloatBits(static_cast<float>(d)));
                }
                return;
            }
            default:
                break;
        }
        std::uint64_t v = 0;
        // Starts from a full 64-bit pattern, from a number or a string. Strings matter for large
        // values, as a Lua double is exact only up to 2^53.
        switch (IntegerOf(L, vidx, v)) {
            case 1:
                luaL_error(L, "number/'#number' expected for field '%s', got %s", f->name.c_str(),
                           luaL_typename(L, vidx));
                return;
            case 2:
                FormatError(L, vidx);
            default:
                break;
        }
        int w = wire::kVarint;
        // Narrows the pattern to the field's width and picks the wire type. The 32-bit kinds keep
        // the low 32 bits: -1 becomes 4294967295 for kUInt32, is sign-extended to ten varint bytes
        // for kInt32, and becomes 1 through zigzag for kSInt32.
        switch (f->kind) {
            case kInt32:
                v = static_cast<std::uint64_t>(static_cast<std::int32_t>(v));
                break;
            case kUInt32:
                v = static_cast<std::uint32_t>(v);
                break;
            case kSInt32:
                v = wire::ZigZag32(static_cast<std::int32_t>(v));
                break;
            case kSInt64:
                v = wire::ZigZag64(static_cast<std::int64_t>(v));
                break;
            case kFixed32:
            case kSFixed32:
                v = static_cast<std::uint32_t>(v);
                w = wire::kBit32;
                break;
            case kFixed64:
            case kSFixed64:
                w = wire::kBit64;
                break;
            default:
                break;
        }
        // Tested after narrowing, so 4294967296 in a kInt32 field counts as zero.
        if (suppress && v == 0) return;
        if (tagged) wire::PutTag(out, number, w);
        if (w == wire::kVarint)
            wire::PutVarint(out, v);
        else if (w == wire::kBit32)
            wire::PutFixed32(out, static_cast<std::uint32_t>(v));
        else
            wire::PutFixed64(out, v);
    }

  private:
    lua_State* L;
    State& s;
    std::string& out;
    int depth = 0;

    // Tries a string as an enum name first and only then as an integer such as "#3". Numeric input
    // is cut to its low 32 bits and read as signed.
    std::int64_t EnumValue(const ::corvanta::platform::lua::modules::pb::Field* f, int idx) {
        const int t = lua_type(L, idx);
        if (t == LUA_TNUMBER) {
            std::uint64_t v = 0;
            // The result needs no test: for a number, IntegerOf either succeeds or raises an
            // error.
            IntegerOf(L, idx, v);
            return static_cast<std::int32_t>(v);
        }
        if (t != LUA_TSTRING)
            luaL_error(L, "number/string expected at enum field '%s', got %s", f->name.c_str(),
                       luaL_typename(L, idx));
        std::size_t n;
        const char* str = lua_tolstring(L, idx, &n);
        if (f->type)
            if (auto* ev = f->type->FindName(std::string_view(str, n))) return ev->number;
        std::uint64_t v = 0;
        if (ParseIntString(str, n, v)) return static_cast<std::int32_t>(v);
        luaL_error(L, "can not encode unknown enum '%s' at field '%s'", str, f->name.c_str());
        return 0;
    }

    // Writes every pair as a nested message with the key as field 1 and the value as field 2. Zero
    // keys and values are suppressed, so {a = 0} gives an entry holding only its key;
    // Decoder::MapEntry puts the default back.
    void Map(::corvanta::platform::lua::modules::pb::Field* f, int vidx) {
        ::corvanta::platform::lua::modules::pb::Field* kf = f->type->FindNumber(1);
        ::corvanta::platform::lua::modules::pb::Field* vf = f->type->FindNumber(2);
        lua_pushnil(L);
        while (lua_next(L, vidx)) {
            wire::PutTag(out, static_cast<std::uint32_t>(f->number), wire::kBytes);
            const std::size_t body = wire::BeginLength(out);
            const int top = lua_gettop(L);
            // During lua_next the key lies just below the value. Single gets it by index and must
            // leave it unchanged, or the traversal breaks.
            if (kf) Single(kf, top - 1, true, true);
            if (vf) Single(vf, top, true, true);
            wire::EndLength(out, body);
            lua_pop(L, 1);
        }
    }
};

// Reads from a buffer it does not own. Nested Readers point into that same buffer, so an offset
// measured from `base` is a position in the whole input, however deep the error occurs. `depth`
// counts nested messages, not the outermost one.
class Decoder {
  public:
    Decoder(lua_State* L, State& s, const std::uint8_t* base) : L(L), s(s), base(base) {}

    // The Reader is a copy, so the caller's position does not move. `tidx` must be absolute. A tag
    // cut short at the end stops the loop without an error.
    void Message(Type* t, Reader r, int tidx) {
        while (!r.AtEnd()) {
            std::uint64_t tag = 0;
            if (!r.Varint(tag)) break;
            // The low three bits are the wire type and the rest is the field number: tag 18 is
            // wire type 2, field 2.
            const int w = static_cast<int>(tag & 7);
            const auto number = static_cast<std::uint32_t>(tag >> 3);
            ::corvanta::platform::lua::modules::pb::Field* f =
                number <= 0x7fffffff ? t->FindNumber(static_cast<std::int32_t>(number)) : nullptr;
            // Unknown fields and fields whose type was cleared are stepped over by wire type.
            // Numbers above 2^31-1 count as unknown, because field numbers are looked up as int32.
            if (!f || (f->type && !f->type->defined)) {
                if (!r.Skip(w, number)) break;  // junk at the end is left alone
                continue;
            }
            const int expected = KindWire(f->kind);
            if (f->repeated) {
                if (f->type && f->type->isMap) {
                    if (w != wire::kBytes) Mismatch(f, w, expected, r.p);
                    MapEntry(f, r, tidx);
                } else if (w == wire::kBytes && KindPackable(f->kind)) {
                    Packed(f, r, tidx);
                } else {
                    if (w != expected) Mismatch(f, w, expected, r.p);
                    Container(f, tidx, false);
                    // Appends after what the table already holds, so elements scattered through
                    // the input end up in one list in order of arrival.
                    const int n = static_cast<int>(lua_objlen(L, -1));
                    Value(f, r, nullptr);
                    lua_rawseti(L, -2, n + 1);
                    lua_pop(L, 1);
                }
                continue;
            }
            if (w != expected) Mismatch(f, w, expected, r.p);
            // The key goes on first, so that it lies under the value when lua_rawset takes both.
            PushName(L, f);
            if (f->kind == kMessage) {
                // A message met twice merges into the first, as protobuf does.
                lua_pushvalue(L, -1);
                lua_rawget(L, tidx);
                // Popping a non-table exposes the field name, a string, so the next lua_istable is
                // false and Value makes a new table. `&tidx` serves only as a non-null flag.
                if (!lua_istable(L, -1)) lua_pop(L, 1);
                Value(f, r, lua_istable(L, -1) ? &tidx : nullptr);
            } else {
                Value(f, r, nullptr);
            }
            lua_rawset(L, tidx);
            // Records under the oneof's name which member was set; if several arrive, the last one
            // wins.
            if (f->oneof >= 0) {
                const std::string& o = t->oneofs[static_cast<std::size_t>(f->oneof)];
                lua_pushlstring(L, o.data(), o.size());
                PushName(L, f);
                lua_rawset(L, tidx);
            }
        }
    }

    // Decodes a message body into the table at `tidx` (made by the caller) and leaves the
    // result (the table, or what the hook gave) on the stack.
    void Root(Type* t, Reader r, int tidx) {
        Message(t, r, tidx);
        // Pushes a second reference, so a hook can replace the result while slot `tidx` keeps the
        // table.
        lua_pushvalue(L, tidx);
        if (s.opts.hooks && t->hookRef != LUA_NOREF) RunHook(L, t->hookRef, lua_gettop(L));
    }

  private:
    lua_State* L;
    State& s;
    const std::uint8_t* base;
    int depth = 0;

    // Offsets count from 1, as Lua string positions do: the first byte is at offset 1.
    int Off(const std::uint8_t* p) const { return static_cast<int>(p - base) + 1; }

    [[noreturn]] void Mismatch(const ::corvanta::platform::lua::modules::pb::Field* f, int got,
                               int expected, const std::uint8_t* at) {
        luaL_error(L,
                   "type mismatch for %s%sfield '%s' at offset %d, %s expected for type %s, got %s",
                   f->packed ? "packed " : "", f->repeated ? "repeated " : "", f->name.c_str(),
                   Off(at), wire::WireName(expected), KindName(f->kind), wire::WireName(got));
        std::abort();
    }

    // Pushes the repeated/map table of f in the table at `tidx`, making it when absent.
    void Container(const ::corvanta::platform::lua::modules::pb::Field* f, int tidx, bool map) {
        // Leaves the container on top of the stack. A table that is already there, from defaults
        // or an earlier element, is reused so that its contents are kept.
        PushName(L, f);
        lua_rawget(L, tidx);
        if (lua_istable(L, -1)) return;
        lua_pop(L, 1);
        lua_newtable(L);
        SetContainerMeta(L, map ? s.mapMetaRef : s.arrayMetaRef);
        PushName(L, f);
        lua_pushvalue(L, -2);
        lua_rawset(L, tidx);
    }

    std::uint64_t ReadVarint(Reader& r) {
        // Remembered before the read, so the error names where the varint starts rather than where
        // reading stopped.
        const std::uint8_t* at = r.p;
        std::uint64_t v = 0;
        if (!r.Varint(v)) luaL_error(L, "invalid varint value at offset %d", Off(at));
        return v;
    }

    // Reads a length prefix, returns a Reader limited to that many bytes and moves `r` past them.
    // What a nested decode leaves unread therefore cannot disturb the outer message.
    Reader ReadBytes(Reader& r) {
        const std::uint8_t* at = r.p;
        const std::uint64_t len = ReadVarint(r);
        // Compared with the bytes left before any pointer is advanced, so `r.p + len` stays inside
        // the buffer.
        if (len > r.Left()) {
            // A length beyond the int range is printed as a double, because %d could not show it.
            if (len > 0x7fffffff)
                luaL_error(L, "invalid bytes length: %f (at offset %d)", static_cast<double>(len),
                           Off(at));
            luaL_error(L, "unfinished bytes (len %d at offset %d)", static_cast<int>(len),
                       Off(r.p));
        }
        Reader sub{r.p, r.p + len};
        r.p += len;
        return sub;
    }

    // Several blocks for one field join into one list, since `n` starts at the current length. An
    // empty block still creates the table.
    void Packed(const ::corvanta::platform::lua::modules::pb::Field* f, Reader& r, int tidx) {
        Reader sub = ReadBytes(r);
        Container(f, tidx, false);
        int n = static_cast<int>(lua_objlen(L, -1));
        while (!sub.AtEnd()) {
            Scalar(f, sub);
            lua_rawseti(L, -2, ++n);
        }
        lua_pop(L, 1);
    }

    // Decodes one key/value entry into the map table. The two halves may come in either order, and
    // a repeated half replaces the earlier one.
    void MapEntry(const ::corvanta::platform::lua::modules::pb::Field* f, Reader& r, int tidx) {
        Reader sub = ReadBytes(r);
        Type* entry = f->type;
        ::corvanta::platform::lua::modules::pb::Field* kf = entry->FindNumber(1);
        ::corvanta::platform::lua::modules::pb::Field* vf = entry->FindNumber(2);
        Container(f, tidx, true);
        // Reserves two slots, the key at top - 1 and the value at top, with the container at top -
        // 2. Nil marks a half not yet seen.
        lua_pushnil(L);
        lua_pushnil(L);
        const int top = lua_gettop(L);
        while (!sub.AtEnd()) {
            std::uint64_t tag = 0;
            if (!sub.Varint(tag)) break;
            const int w = static_cast<int>(tag & 7);
            const auto number = static_cast<std::uint32_t>(tag >> 3);
            ::corvanta::platform::lua::modules::pb::Field* ef = number == 1   ? kf
                                                                : number == 2 ? vf
                                                                              : nullptr;
            if (!ef || (ef->type && !ef->type->defined)) {
                if (!sub.Skip(w, number)) break;
                continue;
            }
            if (w != KindWire(ef->kind)) Mismatch(ef, w, KindWire(ef->kind), sub.p);
            Value(ef, sub, nullptr);
            lua_replace(L, number == 1 ? top - 1 : top);
        }
        // A half missing from the entry gets its default, which matches Encoder::Map leaving out
        // zeros. An int32 entry holding only value 5 is stored under key 0.
        for (int i = 0; i < 2; ++i) {
            const int slot = top - 1 + i;
            ::corvanta::platform::lua::modules::pb::Field* ef = i == 0 ? kf : vf;
            if (!lua_isnil(L, slot) || !ef) continue;
            if (ef->kind == kMessage) {
                if (!ef->type || !ef->type->defined) continue;
                lua_newtable(L);
                FillDefaults(L, s, ef->type, lua_gettop(L));
            } else if (!PushDefault(L, s, ef, true)) {
                continue;
            }
            lua_replace(L, slot);
        }
        // A nil key would make lua_rawset raise an error, so a pair with a half still missing is
        // dropped. The settop then removes the container and any leftover slots, restoring the
        // height from before the call.
        if (!lua_isnil(L, top - 1) && !lua_isnil(L, top)) lua_rawset(L, top - 2);
        lua_settop(L, top - 3);
    }

    // Pushes one value of f read from r. For messages, `mergeInto` says the table to decode into
    // is on the top of the stack already (it is then replaced by the result).
    void Value(const ::corvanta::platform::lua::modules::pb::Field* f, Reader& r,
               const int* mergeInto) {
        switch (f->kind) {
            case kString:
            case kBytes: {
                Reader sub = ReadBytes(r);
                lua_pushlstring(L, reinterpret_cast<const char*>(sub.p), sub.Left());
                return;
            }
            case kMessage: {
                const std::uint8_t* at = r.p;
                Reader sub = ReadBytes(r);
                if (depth >= wire::kMaxDepth)
                    luaL_error(L, "message nested too deep at offset %d", Off(at));
                luaL_checkstack(L, 8, "message nested too deep");
                // A new table gets defaults before decoding so that values from the input
                // overwrite them. A merged table keeps what the earlier occurrence stored.
                if (!mergeInto) {
                    lua_newtable(L);
                    FillDefaults(L, s, f->type, lua_gettop(L));
                }
                ++depth;
                Message(f->type, sub, lua_gettop(L));
                --depth;
                // Runs once the nested message is complete, and its result takes the table's place
                // on top of the stack.
                if (s.opts.hooks && f->type->hookRef != LUA_NOREF)
                    RunHook(L, f->type->hookRef, lua_gettop(L));
                return;
            }
            case kGroup:
                luaL_error(L, "unknown type group");
                return;
            default:
                Scalar(f, r);
                return;
        }
    }

    // Works in two steps: the wire type of the kind decides how many bytes to read, then the kind
    // decides how to interpret them. Pushes exactly one value. Packed calls it directly, as list
    // elements have no tags.
    void Scalar(const ::corvanta::platform::lua::modules::pb::Field* f, Reader& r) {
        const Int64Mode mode = s.opts.int64;
        const std::uint8_t* at = r.p;
        std::uint64_t v = 0;
        std::uint32_t v32 = 0;
        switch (KindWire(f->kind)) {
            case wire::kBit32:
                if (!r.Fixed32(v32)) luaL_error(L, "invalid fixed32 value at offset %d", Off(at));
                break;
            case wire::kBit64:
                if (!r.Fixed64(v)) luaL_error(L, "invalid fixed64 value at offset %d", Off(at));
                break;
            default:
                v = ReadVarint(r);
                break;
        }
        switch (f->kind) {
            case kDouble:
                lua_pushnumber(L, wire::BitsDouble(v));
                return;
            case kFloat:
                lua_pushnumber(L, wire::BitsFloat(v32));
                return;
            case kBool:
                lua_pushboolean(L, v != 0);
                return;
            case kInt32:
                // Keeps the low 32 bits and extends the sign, so the ten-byte varint for -1 comes
                // back as -1.
                Push64(L, static_cast<std::uint64_t>(static_cast<std::int32_t>(v)), false, mode);
                return;
            case kUInt32:
                lua_pushnumber(L, static_cast<std::uint32_t>(v));
                return;
            case kSInt32:
                lua_pushnumber(L, wire::UnZigZag32(static_cast<std::uint32_t>(v)));
                return;
            case kSInt64:
                Push64(L, static_cast<std::uint64_t>(wire::UnZigZag64(v)), false, mode);
                return;
            case kFixed32:
                lua_pushnumber(L, v32);
                return;
            case kSFixed32:
                lua_pushnumber(L, static_cast<std::int32_t>(v32));
                return;
            case kUInt64:
            case kFixed64:
                Push64(L, v, true, mode);
                return;
            case kEnum: {
                const auto e = static_cast<std::int32_t>(v);
                // A number with no entry in the enum leaves `ev` null and is pushed as a number
                // even when names are wanted.
                const ::corvanta::platform::lua::modules::pb::Field* ev =
                    s.opts.enumAsName && f->type
                        ? f->type->byNumber.count(e) ? f->type->byNumber.at(e) : nullptr
                        : nullptr;
                if (ev)
                    lua_pushlstring(L, ev->name.data(), ev->name.size());
                else
                    Push64(L, static_cast<std::uint64_t>(static_cast<std::int64_t>(e)), false,
                           mode);
                // The hook receives whatever was pushed, either the name or the number.
                if (s.opts.hooks && f->type && f->type->hookRef != LUA_NOREF)
                    RunHook(L, f->type->hookRef, lua_gettop(L));
                return;
            }
            default:
                // Remaining kinds, such as kSFixed64, are signed 64-bit values that need no
                // further conversion.
                Push64(L, v, false, mode);
                return;
        }
    }
};

// The whole string must be consumed, so "1.5x" fails. Whatever strtod accepts passes, including
// "inf" and "nan".
bool ParseDouble(const std::string& s, double& d) {
    if (s.empty()) return false;
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// Puts defaults into the table at `tidx`. `chain` holds the `n` message types on the path from the
// outermost one to `t`, and each recursion adds one.
void FillChain(lua_State* L, State& s, Type* t, int tidx, const Type** chain, int n) {
    DefaultMode m = s.opts.defaults;
    // Auto settles per type: proto3 messages get copied defaults, others get none. Nested types
    // decide again for themselves.
    if (m == DefaultMode::Auto) m = t->proto3 ? DefaultMode::Copy : DefaultMode::None;
    for (auto& fp : t->fields) {
        const Field* f = fp.get();
        // A filled-in oneof member would look as if it had been set.
        if (f->oneof >= 0) continue;
        if (f->type && !f->type->defined) continue;
        if (f->repeated) {
            // Empty containers are real tables in Metatable mode too, and decodeDefaultArray
            // creates them whatever the mode or syntax.
            if ((m != DefaultMode::None && t->proto3) || s.opts.decodeDefaultArray) {
                PushName(L, f);
                lua_newtable(L);
                SetContainerMeta(L, f->type && f->type->isMap ? s.mapMetaRef : s.arrayMetaRef);
                lua_rawset(L, tidx);
            }
            continue;
        }
        if (f->kind == kMessage) {
            if (!s.opts.decodeDefaultMessage || !f->type) continue;
            // A type that contains itself gets its default table once per chain, not forever.
            bool seen = false;
            for (int i = 0; i < n; ++i) seen = seen || chain[i] == f->type;
            // With A holding B and B holding A, the chain is A, B, and the inner A is skipped. The
            // limit on `n` also keeps chain[n] inside the array that FillDefaults allocates.
            if (seen || n >= wire::kMaxDepth) continue;
            luaL_checkstack(L, 4, "defaults nested too deep");
            PushName(L, f);
            lua_newtable(L);
            chain[n] = f->type;
            FillChain(L, s, f->type, lua_gettop(L), chain, n + 1);
            lua_rawset(L, tidx);
            continue;
        }
        if (m != DefaultMode::Copy) continue;
        PushName(L, f);
        // PushDefault pushes nothing when it returns false, so only the name has to be popped.
        if (PushDefault(L, s, f, t->proto3))
            lua_rawset(L, tidx);
        else
            lua_pop(L, 1);
    }
    if (m == DefaultMode::Metatable) {
        PushDefaultsTable(L, s, t);
        lua_setmetatable(L, tidx);
    }
}

}  // namespace

// Gives a view of the bytes of a string, Buffer or Slice without copying. The pointer is borrowed:
// it holds only while the Lua value is alive and its storage unchanged. Numbers are refused rather
// than converted. The stack is left as found.
bool DataArg(lua_State* L, int idx, const char*& data, std::size_t& size) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        data = lua_tolstring(L, idx, &size);
        return true;
    }
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
    lua_getfield(L, LUA_REGISTRYINDEX, kBufferMeta);
    // Userdata is recognised by comparing its metatable with the registered one, before the
    // pointer is cast to Buffer or Slice.
    const bool isBuffer = lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, kSliceMeta);
    const bool isSlice = lua_rawequal(L, -1, -2);
    // Removes the registered metatable and the one that lua_getmetatable pushed.
    lua_pop(L, 2);
    if (isBuffer) {
        auto* b = static_cast<Buffer*>(lua_touserdata(L, idx));
        data = b->bytes.data();
        size = b->bytes.size();
        return true;
    }
    if (isSlice) {
        auto* sl = static_cast<Slice*>(lua_touserdata(L, idx));
        if (sl->levels.empty() || !sl->data) {
            data = "";
            size = 0;
            return true;
        }
        // Only the innermost level counts, and only its range from `pos` to `end`.
        const Slice::View& v = sl->levels.back();
        data = sl->data + v.pos;
        size = v.end - v.pos;
        return true;
    }
    return false;
}

// Raises an argument error, so `idx` should be the position of a function argument.
void CheckData(lua_State* L, int idx, const char*& data, std::size_t& size) {
    if (!DataArg(L, idx, data, size)) {
        lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, idx));
        luaL_argerror(L, idx, lua_tostring(L, -1));
    }
}

// False covers both a wrong type and a string that is no integer. A number outside the int64
// range, or NaN, still raises an error.
bool ToInteger(lua_State* L, int idx, std::uint64_t& v) {
    return IntegerOf(L, idx, v) == 0;
}

std::uint64_t CheckInteger(lua_State* L, int idx, const char* what) {
    std::uint64_t v = 0;
    switch (IntegerOf(L, idx, v)) {
        case 1:
            luaL_error(L, "number/'#number' expected for %s, got %s", what, luaL_typename(L, idx));
            break;
        case 2:
            FormatError(L, idx);
        default:
            break;
    }
    return v;
}

// Number mode pushes a double, exact only up to 2^53. The other modes push small values as numbers
// and the rest as '#' strings that ParseIntString can read: 5000000000 becomes "#5000000000" in
// String mode and "#0x12A05F200" in the hexadecimal one.
void Push64(lua_State* L, std::uint64_t v, bool isUnsigned, Int64Mode mode) {
    const auto sv = static_cast<std::int64_t>(v);
    if (mode == Int64Mode::Number) {
        lua_pushnumber(L, static_cast<double>(sv));
        return;
    }
    // Signed values count as small from -2^31 to 2^32-1, unsigned ones up to 2^32-1.
    const bool fits = isUnsigned ? v <= 0xffffffffull : sv >= -2147483648ll && sv <= 0xffffffffll;
    if (fits) {
        lua_pushnumber(L, isUnsigned ? static_cast<double>(v) : static_cast<double>(sv));
        return;
    }
    char buf[32];
    const bool neg = !isUnsigned && sv < 0;
    // Negating in unsigned arithmetic also works for -2^63, whose magnitude does not fit an int64.
    const unsigned long long mag = neg ? ~v + 1 : v;
    if (mode == Int64Mode::String)
        std::snprintf(buf, sizeof buf, "#%s%llu", neg ? "-" : "", mag);
    else
        std::snprintf(buf, sizeof buf, "#%s0x%llX", neg ? "-" : "", mag);
    lua_pushstring(L, buf);
}

// Pushes one value and returns true, or pushes nothing and returns false. With `proto3` set, a
// field without a declared default gets its kind's zero value. A declared default that cannot be
// parsed counts as none.
bool PushDefault(lua_State* L, State& s, const Field* f, bool proto3) {
    if (!f->hasDefault && !proto3) return false;
    const std::string& dv = f->defaultValue;
    switch (f->kind) {
        case kString:
        case kBytes:
            lua_pushlstring(L, dv.data(), f->hasDefault ? dv.size() : 0);
            return true;
        case kBool:
            if (!f->hasDefault) {
                lua_pushboolean(L, 0);
                return true;
            }
            if (dv != "true" && dv != "false") return false;
            lua_pushboolean(L, dv == "true");
            return true;
        case kDouble:
        case kFloat: {
            double d = 0;
            if (f->hasDefault && !ParseDouble(dv, d)) return false;
            lua_pushnumber(L, d);
            return true;
        }
        case kEnum: {
            const Field* ev = nullptr;
            if (f->type) {
                // A declared default is looked up by name. Otherwise the entry numbered 0 is used,
                // and if the enum has none, the plain number 0 is pushed.
                if (f->hasDefault)
                    ev = f->type->FindName(dv);
                else if (auto it = f->type->byNumber.find(0); it != f->type->byNumber.end())
                    ev = it->second;
            }
            if (!ev) {
                if (f->hasDefault) return false;
                lua_pushnumber(L, 0);
                return true;
            }
            if (s.opts.enumAsName)
                lua_pushlstring(L, ev->name.data(), ev->name.size());
            else
                lua_pushnumber(L, ev->number);
            return true;
        }
        case kMessage:
        case kGroup:
            return false;
        default: {
            std::uint64_t v = 0;
            if (f->hasDefault && !ParseIntString(dv.data(), dv.size(), v)) return false;
            Push64(L, v, KindUnsigned(f->kind), s.opts.int64);
            return true;
        }
    }
}

// The outermost type opens the chain, so a field of that same type is skipped at once. The array
// lives on the C++ stack and is shared by the whole recursion.
void FillDefaults(lua_State* L, State& s, Type* t, int tidx) {
    const Type* chain[wire::kMaxDepth + 1];
    chain[0] = t;
    FillChain(L, s, t, tidx, chain, 1);
}

// Appends the message at `idx` to `out`. When a hook runs, its result sits in a new slot that
// remains on the stack on return, and a result that is no table is reported against argument 2.
void Encode(lua_State* L, State& s, Type* t, int idx, std::string& out, bool hook) {
    Encoder e(L, s, out);
    if (hook && s.opts.encHooks && t->encHookRef != LUA_NOREF) {
        lua_pushvalue(L, idx);
        idx = lua_gettop(L);
        RunHook(L, t->encHookRef, idx);
        if (!lua_istable(L, idx)) luaL_argerror(L, 2, "table expected");
    }
    e.Message(t, idx);
}

void EncodeField(lua_State* L, State& s, Field* f, int vidx, std::string& out) {
    Encoder e(L, s, out);
    // Field reads only `proto3` from its owner, so a default-constructed Type is enough to encode
    // a field on its own.
    Type owner;
    e.Field(&owner, f, vidx);
}

// Pushes the decoded result on the stack. Defaults go in first so that input values overwrite
// them. Without `fresh` the table's contents stay: lists grow and nested messages merge.
void Decode(lua_State* L, State& s, Type* t, const std::uint8_t* data, std::size_t size, int tidx,
            bool fresh) {
    if (fresh) FillDefaults(L, s, t, tidx);
    Decoder d(L, s, data);
    d.Root(t, Reader{data, data + size}, tidx);
}

}  // namespace corvanta::platform::lua::modules::pb
