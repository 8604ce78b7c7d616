// "sproto.core": sproto schemas (from the binary the schema parser writes), encode/decode of Lua
// tables in the sproto wire format, 0-packing, and protocol lookup for the RPC helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/lua/modules/ProtocolModules.h"

namespace corvanta::platform::lua::modules {

namespace {

// Converts Lua tables to a tagged little-endian binary form and back, driven by a schema that is
// itself stored in that form. NewProto has LoadSchema build a Sproto and gives Lua its bare
// pointer; QueryType and Protocol hand out Type pointers inside it, which Encode and Decode take.
// Encoder and Decoder recurse through nested structs and mirror each other record by record, with
// WalkStruct parsing both schemas and data. Pack and Unpack work on plain bytes and need no
// schema. Type pointers die with their Sproto, so DeleteProto must come after their last use,
// while g_slots keeps saved schemas alive.
enum SType { kInteger = 0, kBoolean = 1, kString = 2, kDouble = 3, kStruct = 4 };

// Encoder::Struct and Decoder::Struct both check this, with the outermost struct at depth 0. A Lua
// table that contains itself under a recursive type would otherwise keep the encoder recursing.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxEncode = 16 * 1024 * 1024;

struct Type;

struct Field {
    std::string name;
    int tag = 0;
    int type = kInteger;
    // Borrowed from Sproto::types and set when type is kStruct; null for the built-in types.
    Type* st = nullptr;
    bool array = false;
    bool map = false;
    bool binary = false;
    int key = -1;     // main index tag of a *T(key) array
    int decimal = 0;  // integer(n): 10^n, 0 when none
};

struct Type {
    std::string name;
    std::vector<Field> fields;  // ascending tags
    const Field* FindTag(int tag) const {
        // The binary search needs strictly ascending tags, which LoadSchema enforces by refusing a
        // schema that breaks the order. The answer points into fields, so it holds only while that
        // vector is unchanged.
        auto it = std::lower_bound(fields.begin(), fields.end(), tag,
                                   [](const Field& f, int t) { return f.tag < t; });
        return it != fields.end() && it->tag == tag ? &*it : nullptr;
    }
};

struct Proto {
    std::string name;
    int tag = 0;
    // Null when the schema names no request type; the same goes for response. Both borrow from
    // Sproto::types.
    Type* request = nullptr;
    Type* response = nullptr;
    bool confirm = false;
};

struct Sproto {
    // Held by unique_ptr so a Type keeps its address when the vector grows: Field::st, Proto and
    // the light userdata given to Lua point straight at it.
    std::vector<std::unique_ptr<Type>> types;
    std::vector<Proto> protos;  // ascending tags
};

// --- the wire format -----------------------------------------------------------------------

std::uint16_t U16(const std::uint8_t* p) {
    // Low byte first: the bytes 34 12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
    // Widened before shifting, because a byte promotes to int and a top byte of 0x80 or more
    // shifted by 24 would not fit in one.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One field of a struct on the wire: either an inline value or a data block.
struct WireField {
    int tag;
    bool isInline;
    // Already decoded from the record (v / 2 - 1) and meaningful only when isInline is set; data
    // and size are for the other case.
    std::uint32_t value;
    // Points into the caller's buffer without copying, so it must not outlive that buffer.
    const std::uint8_t* data;
    std::uint32_t size;
};

// Walks a struct's records; fn(WireField) answers false to stop. Answers the bytes the struct
// took, or -1 when the bytes lie about their sizes.
template <class Fn>
long long WalkStruct(const std::uint8_t* p, std::size_t size, Fn&& fn) {
    if (size < 2) return -1;
    const std::size_t fn_ = U16(p);
    // The struct opens with a 16-bit record count, then that many 16-bit records, then the data
    // blocks in the order of the records that need them.
    const std::size_t headerEnd = 2 + fn_ * 2;
    if (headerEnd > size) return -1;
    std::size_t data = headerEnd;
    int tag = -1;
    for (std::size_t i = 0; i < fn_; ++i) {
        const std::uint32_t v = U16(p + 2 + i * 2);
        ++tag;
        // An odd record holds no field but jumps over tags: together with the ++tag above it
        // passes v / 2 + 1 of them. With tag at 0, a record of 3 moves it to 2, so the next record
        // describes field 3. Since tag grows with every record, a tag can't occur twice in one
        // struct.
        if (v & 1) {
            tag += static_cast<int>(v / 2);
            continue;
        }
        WireField w{tag, false, 0, nullptr, 0};
        // Zero means the value sits in the next data block, a 32-bit length followed by that many
        // bytes. Inline values are stored as (value + 1) * 2, which leaves zero free for this.
        if (v == 0) {
            // data never passes size here, so the subtraction can't wrap. The length is compared
            // with what remains instead of being added to an offset first.
            if (size - data < 4) return -1;
            const std::uint32_t len = U32(p + data);
            if (size - data - 4 < len) return -1;
            w.data = p + data + 4;
            w.size = len;
            data += 4 + len;
        } else {
            w.isInline = true;
            w.value = v / 2 - 1;
        }
        // A callback that refuses a field ends the walk with the same -1 as a bad size, so callers
        // can't tell the two apart.
        if (!fn(w)) return -1;
    }
    // This is the end of the last block and may be less than size. Callers that need an exact fit
    // compare it themselves, as WholeStruct and the nested structs in Decoder do.
    return static_cast<long long>(data);
}

void PutU16(std::string& o, unsigned v) {
    o.push_back(static_cast<char>(v & 0xff));
    o.push_back(static_cast<char>(v >> 8 & 0xff));
}
void PutU32(std::string& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}
void SetU32(std::string& o, std::size_t at, std::uint32_t v) {
    // Overwrites four bytes already in the string, so at + 4 must not exceed its size; EndBlock
    // uses it on the gap left by BeginBlock.
    for (int i = 0; i < 4; ++i) o[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
}
void PutU64(std::string& o, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}
std::uint64_t U64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(U32(p)) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
}

// --- the schema binary ----------------------------------------------------------------------

// Reads an integer field of the meta-schema (inline, or a 4-byte block).
bool MetaInt(const WireField& w, long long& v) {
    if (w.isInline) {
        v = w.value;
        return true;
    }
    if (w.size == 4) {
        // The signed cast keeps negative numbers: ff ff ff ff reads as -1, the value LoadSchema
        // also uses for an absent entry.
        v = static_cast<std::int32_t>(U32(w.data));
        return true;
    }
    return false;
}

// Calls fn(data, size) for each element of a struct array block.
template <class Fn>
bool EachElement(const WireField& w, Fn&& fn) {
    if (w.isInline) return false;
    std::size_t at = 0;
    // Each element is a 32-bit length and its bytes, and together they must fill the block
    // exactly. An empty block succeeds without calling fn.
    while (at < w.size) {
        if (w.size - at < 4) return false;
        const std::uint32_t len = U32(w.data + at);
        if (w.size - at - 4 < len) return false;
        if (!fn(w.data + at + 4, len)) return false;
        at += 4 + len;
    }
    return true;
}

bool WholeStruct(const std::uint8_t* p, std::size_t n, auto&& fn) {
    // Bytes left over after the last block count as an error here, unlike in Decode, which reports
    // how many it used.
    const long long used = WalkStruct(p, n, fn);
    return used >= 0 && static_cast<std::size_t>(used) == n;
}

// Works in two stages: the nested walks first copy the bytes into raw records, then those are
// checked and turned into linked Type and Proto objects. A failure at either stage answers null,
// and the unique_ptr frees whatever was built so far.
std::unique_ptr<Sproto> LoadSchema(const std::uint8_t* p, std::size_t n) {
    struct RawField {
        std::string name;
        // -1 marks an entry the schema left out, and the second stage tests for negative values to
        // tell absent from zero.
        long long buildin = -1, type = -1, tag = -1, key = -1;
        bool array = false, map = false;
    };
    struct RawType {
        std::string name;
        std::vector<RawField> fields;
    };
    struct RawProto {
        std::string name;
        long long tag = -1, request = -1, response = -1;
        bool confirm = false;
    };
    std::vector<RawType> types;
    std::vector<RawProto> protos;
    auto str = [](const WireField& w, std::string& s) {
        if (w.isInline) return false;
        s.assign(reinterpret_cast<const char*>(w.data), w.size);
        return true;
    };
    // Tag 0 of the outer struct holds the types and tag 1 the protocols. Other tags answer true
    // and are skipped, here and in the inner walks, so a schema with additional entries still
    // loads.
    const bool ok = WholeStruct(p, n, [&](const WireField& g) {
        if (g.tag == 0)
            return EachElement(g, [&](const std::uint8_t* tp, std::size_t tn) {
                types.emplace_back();
                // The reference stays good while this element is walked because nothing is added
                // to types until the next element starts; the inner walk grows only t.fields.
                RawType& t = types.back();
                return WholeStruct(tp, tn, [&](const WireField& tw) {
                    if (tw.tag == 0) return str(tw, t.name);
                    if (tw.tag != 1) return true;
                    return EachElement(tw, [&](const std::uint8_t* fp, std::size_t fnn) {
                        t.fields.emplace_back();
                        RawField& f = t.fields.back();
                        return WholeStruct(fp, fnn, [&](const WireField& fw) {
                            switch (fw.tag) {
                                case 0:
                                    return str(fw, f.name);
                                case 1:
                                    return MetaInt(fw, f.buildin);
                                case 2:
                                    return MetaInt(fw, f.type);
                                case 3:
                                    return MetaInt(fw, f.tag);
                                case 4:
                                    // A flag must be inline: the value 1 sets it and 0 clears it,
                                    // while a data block under this tag fails the whole load.
                                    f.array = fw.isInline && fw.value;
                                    return fw.isInline;
                                case 5:
                                    return MetaInt(fw, f.key);
                                case 6:
                                    f.map = fw.isInline && fw.value;
                                    return fw.isInline;
                                default:
                                    return true;
                            }
                        });
                    });
                });
            });
        if (g.tag == 1)
            return EachElement(g, [&](const std::uint8_t* pp, std::size_t pn) {
                protos.emplace_back();
                RawProto& r = protos.back();
                return WholeStruct(pp, pn, [&](const WireField& pw) {
                    switch (pw.tag) {
                        case 0:
                            return str(pw, r.name);
                        case 1:
                            return MetaInt(pw, r.tag);
                        case 2:
                            return MetaInt(pw, r.request);
                        case 3:
                            return MetaInt(pw, r.response);
                        case 4:
                            r.confirm = pw.isInline && pw.value;
                            return pw.isInline;
                        default:
                            return true;
                    }
                });
            });
        return true;
    });
    if (!ok) return nullptr;

    auto sp = std::make_unique<Sproto>();
    // The Type objects are all created, still without fields, before any field is resolved. A
    // field can then point to a type later in the list, or to its own type.
    for (auto& rt : types) {
        auto t = std::make_unique<Type>();
        t->name = rt.name;
        sp->types.push_back(std::move(t));
    }
    const auto typeCount = static_cast<long long>(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        Type& t = *sp->types[i];
        int last = -1;
        for (const RawField& rf : types[i].fields) {
            Field f;
            f.name = rf.name;
            // Tags must rise strictly, for the search in FindTag and the gap arithmetic in
            // Encoder::Struct. An absent tag is -1 and fails too. The upper bound keeps a skip
            // record within 16 bits: the largest gap, 32766 tags, gives (32766 - 1) * 2 + 1 =
            // 65531.
            if (rf.tag < 0 || rf.tag <= last || rf.tag >= 0x7fff) return nullptr;
            f.tag = static_cast<int>(rf.tag);
            last = f.tag;
            f.array = rf.array;
            f.map = rf.map;
            // The meaning of rf.type depends on buildin. With a built-in type it refines that
            // type, such as the number of decimals of an integer; without one it is an index into
            // the type list.
            if (rf.buildin >= 0) {
                // kStruct is refused as a built-in number, since a struct field is expressed by
                // leaving buildin out and giving an index. Accepting it would leave st null.
                if (rf.buildin > kDouble) return nullptr;
                f.type = static_cast<int>(rf.buildin);
                if (f.type == kInteger && rf.type > 0) {
                    if (rf.type > 18) return nullptr;
                    int scale = 1;
                    for (long long k = 0; k < rf.type; ++k) scale *= 10;
                    f.decimal = scale;
                }
                if (f.type == kString && rf.type == 1) f.binary = true;
            } else {
                if (rf.type < 0 || rf.type >= typeCount) return nullptr;
                f.type = kStruct;
                f.st = sp->types[static_cast<std::size_t>(rf.type)].get();
            }
            if (rf.key >= 0) {
                // The index is a field of each element, so it makes sense only on an array of
                // structs.
                if (!f.array || f.type != kStruct) return nullptr;
                f.key = static_cast<int>(rf.key);
            }
            t.fields.push_back(std::move(f));
        }
    }
    // Main indexes must name a field of the element type; a map's element has two fields.
    for (auto& t : sp->types)
        for (Field& f : t->fields) {
            // Checked in a second pass, because the element type may stand later in the list and
            // had no fields yet when this field was read. The key becomes a Lua table key on
            // decode, hence a single value that is neither array nor struct.
            if (f.key >= 0) {
                const Field* k = f.st->FindTag(f.key);
                if (!k || k->array || k->type == kStruct) return nullptr;
            }
            // Encoder::Array and Decoder::Array use fields[0] as the key and fields[1] as the
            // value of a map without checking again, so exactly two fields must exist.
            if (f.map && (f.type != kStruct || !f.array || f.st->fields.size() != 2))
                return nullptr;
        }
    int last = -1;
    for (const RawProto& rp : protos) {
        // Keeps the tags ascending for the binary search in Protocol. As last starts at -1, a
        // missing or negative tag is refused as well.
        if (rp.tag <= last) return nullptr;
        last = static_cast<int>(rp.tag);
        Proto pr;
        pr.name = rp.name;
        pr.tag = static_cast<int>(rp.tag);
        // Only the upper bound is an error: a negative index means the protocol has no such type,
        // and the pointer stays null.
        if (rp.request >= typeCount || rp.response >= typeCount) return nullptr;
        if (rp.request >= 0) pr.request = sp->types[static_cast<std::size_t>(rp.request)].get();
        if (rp.response >= 0) pr.response = sp->types[static_cast<std::size_t>(rp.response)].get();
        pr.confirm = rp.confirm;
        sp->protos.push_back(std::move(pr));
    }
    return sp;
}

// --- Lua arguments --------------------------------------------------------------------------

Sproto* CheckSproto(lua_State* L, int idx) {
    auto* sp = static_cast<Sproto*>(lua_touserdata(L, idx));
    // lua_touserdata gives null for values that aren't userdata, so nil, numbers and strings end
    // up here as well as a null pointer.
    if (!sp) luaL_argerror(L, idx, "Need a sproto object");
    return sp;
}

// Reads bytes given either as one string argument or as a userdata pointer plus a size, and sets
// next to the argument after them. The pointer refers to memory held by the caller or by Lua, so
// the argument must stay on the stack while p is in use.
void Data(lua_State* L, int idx, const std::uint8_t*& p, std::size_t& n, int& next) {
    const int t = lua_type(L, idx);
    if (t == LUA_TSTRING) {
        p = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, idx, &n));
        next = idx + 1;
        return;
    }
    if (t == LUA_TUSERDATA || t == LUA_TLIGHTUSERDATA) {
        p = static_cast<const std::uint8_t*>(lua_touserdata(L, idx));
        const lua_Integer sz = luaL_checkinteger(L, idx + 1);
        // A null pointer passes only with size 0, so code that follows may see a null p when n is
        // 0.
        if (sz < 0 || (!p && sz)) luaL_error(L, "Need a string or userdata");
        n = static_cast<std::size_t>(sz);
        next = idx + 2;
        return;
    }
    luaL_error(L, "Need a string or userdata");
}

// --- encode ---------------------------------------------------------------------------------

class Encoder {
  public:
    explicit Encoder(lua_State* L) : L(L) {}
    std::string out;

    // Writes one struct as record count, records, then data blocks. For tags 0 and 3 holding 5 and
    // "ab", the records are 12 ((5 + 1) * 2), 3 (skip two tags) and 0 (a block follows), so the
    // count is 3 and the body is the length 2 and the two letters. idx must be an absolute stack
    // index, because values are pushed while it is in use.
    void Struct(const Type* t, int idx, int depth) {
        if (depth > kMaxDepth) luaL_error(L, "The table is too deep");
        // Six slots cover the deepest use at one level, the map branch of Array: field value,
        // scratch list, key, value, pair table and one copy. Code that pushes more there must
        // raise this number.
        luaL_checkstack(L, 6, "The table is too deep");
        const std::size_t start = out.size();
        // The header is written once the records are known.
        std::vector<std::uint16_t> records;
        std::string data;
        std::swap(data, out);  // fields write their data blocks into `out`
        int last = -1;
        for (const Field& f : t->fields) {
            lua_getfield(L, idx, f.name.c_str());
            // A nil field gets no record at all. Its tag becomes part of the next gap, and absent
            // fields at the end cost nothing.
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            const int skip = f.tag - last - 1;
            // The reader already advances one tag for the record itself, so the record stores the
            // gap less one. Going from no field to tag 3 skips three tags and writes (3 - 1) * 2 +
            // 1 = 5.
            if (skip > 0) records.push_back(static_cast<std::uint16_t>((skip - 1) * 2 + 1));
            last = f.tag;
            // Stays 0 unless Value can store the value inline, and 0 is what tells the reader to
            // take the next data block.
            std::uint16_t rec = 0;
            Value(t, f, lua_gettop(L), depth, rec);
            records.push_back(rec);
            lua_pop(L, 1);
            Limit();
        }
        std::string body;
        // Takes the blocks out and puts the outer output back, so the header can go before them.
        // Offsets that an outer BeginBlock took stay valid, because the outer bytes return
        // unchanged before its EndBlock runs.
        std::swap(body, out);
        out = std::move(data);
        out.resize(start);
        PutU16(out, static_cast<unsigned>(records.size()));
        for (auto r : records) PutU16(out, r);
        out += body;
        Limit();
    }

  private:
    lua_State* L;

    // Measures out as it stands: inside a struct that is only the blocks of that struct, so Struct
    // checks again after joining them to the outer output.
    void Limit() {
        if (out.size() > kMaxEncode)
            luaL_error(L, "object is too large (>%d)", static_cast<int>(kMaxEncode));
    }

    // i is the element number in an array, counted from 1, or 0 for a single value.
    [[noreturn]] void TypeError(const Type* t, const Field& f, int i, int idx, const char* what) {
        luaL_error(L, "%s.%s[%d] is not %s (Is a %s)", t->name.c_str(), f.name.c_str(), i, what,
                   luaL_typename(L, idx));
        // luaL_error doesn't return, but its declared int result doesn't say so; this call keeps
        // the noreturn promise for the compiler.
        std::abort();
    }

    std::int64_t Integer(const Type* t, const Field& f, int idx, int i) {
        // Lua also counts a string such as "12" as a number, so it is accepted and converted.
        if (!lua_isnumber(L, idx)) TypeError(t, f, i, idx, "an integer");
        const double d = lua_tonumber(L, idx);
        // A decimal field travels as a scaled whole number: with decimal 100, 1.25 is sent as 125,
        // and PushInteger divides it back. Rounding matters because the product may fall just
        // short of the whole number.
        if (f.decimal) return static_cast<std::int64_t>(std::llround(d * f.decimal));
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too. The upper bound is exclusive because 2^63 itself doesn't fit in an int64.
        // Any fraction is then dropped toward zero.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            TypeError(t, f, i, idx, "an integer");
        return static_cast<std::int64_t>(d);
    }

    // Opens a data block: its length is filled in by EndBlock.
    std::size_t BeginBlock() {
        const std::size_t at = out.size();
        PutU32(out, 0);
        return at;
    }
    void EndBlock(std::size_t at) {
        SetU32(out, at, static_cast<std::uint32_t>(out.size() - at - 4));
    }

    // Either sets rec to an inline record or leaves it 0 and appends exactly one length-prefixed
    // block to out. Doing both, or neither, would shift the blocks of the fields that follow.
    void Value(const Type* t, const Field& f, int idx, int depth, std::uint16_t& rec) {
        if (f.array) {
            const std::size_t at = BeginBlock();
            Array(t, f, idx, depth);
            EndBlock(at);
            return;
        }
        switch (f.type) {
            case kInteger: {
                const std::int64_t v = Integer(t, f, idx, 0);
                // 0x7ffe is the largest inline value, giving the record 0xfffe. 0x7fff would need
                // 0x10000, which no longer fits 16 bits, so it and negative numbers take a block
                // of 4 or 8 bytes.
                if (v >= 0 && v < 0x7fff) {
                    rec = static_cast<std::uint16_t>((v + 1) * 2);
                    return;
                }
                if (v >= INT32_MIN && v <= INT32_MAX) {
                    PutU32(out, 4);
                    PutU32(out, static_cast<std::uint32_t>(v));
                } else {
                    PutU32(out, 8);
                    PutU64(out, static_cast<std::uint64_t>(v));
                }
                return;
            }
            case kBoolean:
                if (!lua_isboolean(L, idx)) TypeError(t, f, 0, idx, "a boolean");
                // These are the inline records for 1 and 0: (1 + 1) * 2 and (0 + 1) * 2.
                rec = lua_toboolean(L, idx) ? 4 : 2;
                return;
            case kDouble: {
                if (!lua_isnumber(L, idx)) TypeError(t, f, 0, idx, "a number");
                const double d = lua_tonumber(L, idx);
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                PutU32(out, 8);
                PutU64(out, bits);
                return;
            }
            case kString: {
                if (lua_type(L, idx) != LUA_TSTRING) TypeError(t, f, 0, idx, "a string");
                std::size_t n;
                const char* s = lua_tolstring(L, idx, &n);
                PutU32(out, static_cast<std::uint32_t>(n));
                out.append(s, n);
                return;
            }
            default: {
                if (!lua_istable(L, idx)) TypeError(t, f, 0, idx, "a table");
                const std::size_t at = BeginBlock();
                Struct(f.st, idx, depth + 1);
                EndBlock(at);
                return;
            }
        }
    }

    // Pushes the elements of the array at idx in order: t[1].. for plain arrays, next() order
    // for keyed arrays and maps (maps push a key/value pair as a two-field table).
    void Array(const Type* t, const Field& f, int idx, int depth) {
        const int vt = lua_type(L, idx);
        // luaL_getmetafield pushes the field only when it finds one, and the comma expression pops
        // it again, so the stack is level on both outcomes.
        if (vt != LUA_TTABLE && !(vt == LUA_TUSERDATA && luaL_getmetafield(L, idx, "__index") &&
                                  (lua_pop(L, 1), true))) {
            luaL_error(L, "%s.%s(%d) should be a table or an userdata with metamethods (Is a %s)",
                       t->name.c_str(), f.name.c_str(), 0, luaL_typename(L, idx));
        }
        std::vector<int> slots;
        if (f.key >= 0 || f.map) {
            // lua_next walks real tables only, so a userdata can serve as a plain array but not as
            // a keyed array or map.
            if (vt != LUA_TTABLE)
                luaL_error(L, "%s.%s is not a table", t->name.c_str(), f.name.c_str());
            // Elements (or key/value pairs) in next() order, kept on a scratch table.
            lua_newtable(L);
            const int list = lua_gettop(L);
            int n = 0;
            lua_pushnil(L);
            while (lua_next(L, idx)) {
                if (f.map) {
                    lua_newtable(L);
                    // The stack holds key, value, pair, so -3 is the key; once it is stored, -2 in
                    // the next push is the value. Both are copied because lua_next needs the
                    // original key left on the stack to continue.
                    lua_pushvalue(L, -3);
                    lua_setfield(L, -2, f.st->fields[0].name.c_str());
                    lua_pushvalue(L, -2);
                    lua_setfield(L, -2, f.st->fields[1].name.c_str());
                    lua_rawseti(L, list, ++n);
                    lua_pop(L, 1);
                } else {
                    // Storing the element pops it and leaves the key for lua_next. The Lua key
                    // itself isn't sent: the decoder takes it back from the element's index field.
                    lua_rawseti(L, list, ++n);
                }
            }
            Elements(t, f, list, depth, true);
            lua_pop(L, 1);
            return;
        }
        Elements(t, f, idx, depth, false);
    }

    // Writes elements 1, 2, 3 and so on up to the first nil, so anything after a hole is left out.
    // raw is set for the scratch list; other arrays go through lua_gettable and so honour __index.
    void Elements(const Type* t, const Field& f, int idx, int depth, bool raw) {
        auto get = [&](int i) {
            if (raw)
                lua_rawgeti(L, idx, i);
            else {
                lua_pushinteger(L, i);
                lua_gettable(L, idx);
            }
            // The value stays on the stack even when it is nil, which is why a pop follows each
            // loop as well as ending each round.
            return !lua_isnil(L, -1);
        };
        switch (f.type) {
            case kInteger: {
                std::vector<std::int64_t> v;
                bool wide = false;
                for (int i = 1; get(i); ++i) {
                    v.push_back(Integer(t, f, lua_gettop(L), i));
                    // One element width serves the whole array and comes before the data, so the
                    // values are gathered first. A single number outside the 32-bit range makes
                    // them all 8 bytes wide.
                    wide = wide || v.back() < INT32_MIN || v.back() > INT32_MAX;
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
                // An empty array gets no width byte, just a block of length 0, which the decoder
                // reads as an empty table.
                if (v.empty()) return;
                out.push_back(wide ? 8 : 4);
                for (auto x : v) {
                    if (wide)
                        PutU64(out, static_cast<std::uint64_t>(x));
                    else
                        PutU32(out, static_cast<std::uint32_t>(x));
                }
                return;
            }
            case kDouble: {
                bool any = false;
                for (int i = 1; get(i); ++i) {
                    if (!any) out.push_back(8);
                    any = true;
                    if (!lua_isnumber(L, -1)) TypeError(t, f, i, lua_gettop(L), "a number");
                    const double d = lua_tonumber(L, -1);
                    std::uint64_t bits;
                    std::memcpy(&bits, &d, 8);
                    PutU64(out, bits);
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
                return;
            }
            case kBoolean:
                for (int i = 1; get(i); ++i) {
                    if (!lua_isboolean(L, -1)) TypeError(t, f, i, lua_gettop(L), "a boolean");
                    out.push_back(lua_toboolean(L, -1) ? 1 : 0);
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
                return;
            case kString:
                for (int i = 1; get(i); ++i) {
                    if (lua_type(L, -1) != LUA_TSTRING)
                        TypeError(t, f, i, lua_gettop(L), "a string");
                    std::size_t n;
                    const char* s = lua_tolstring(L, -1, &n);
                    PutU32(out, static_cast<std::uint32_t>(n));
                    out.append(s, n);
                    lua_pop(L, 1);
                    Limit();
                }
                lua_pop(L, 1);
                return;
            default:
                for (int i = 1; get(i); ++i) {
                    if (!lua_istable(L, -1)) TypeError(t, f, i, lua_gettop(L), "a table");
                    const std::size_t at = BeginBlock();
                    Struct(f.st, lua_gettop(L), depth + 1);
                    EndBlock(at);
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
                return;
        }
    }
};

// --- decode ---------------------------------------------------------------------------------

class Decoder {
  public:
    explicit Decoder(lua_State* L) : L(L) {}

    // Decodes into the table at tidx; answers the bytes used, or -1.
    long long Struct(const Type* t, const std::uint8_t* p, std::size_t n, int tidx, int depth) {
        if (depth > kMaxDepth) return -1;
        if (!lua_checkstack(L, 8)) return -1;
        return WalkStruct(p, n, [&](const WireField& w) {
            const Field* f = t->FindTag(w.tag);
            if (!f) return true;  // unknown tags are skipped
            return Field_(t, *f, w, tidx, depth);
        });
    }

  private:
    lua_State* L;

    void PushInteger(const Field& f, std::int64_t v) {
        if (f.decimal)
            lua_pushnumber(L, static_cast<double>(v) / f.decimal);
        else
            lua_pushnumber(L, static_cast<double>(v));
    }

    bool Field_(const Type*, const Field& f, const WireField& w, int tidx, int depth) {
        if (f.array) {
            // The encoder gives even an empty array a block, so an inline record here can't be an
            // array.
            if (w.isInline) return false;
            lua_newtable(L);
            if (!Array(f, w.data, w.size, lua_gettop(L), depth)) return false;
            lua_setfield(L, tidx, f.name.c_str());
            return true;
        }
        if (w.isInline) {
            // Just integers and booleans have an inline form; an inline record for another type
            // fails the decode.
            if (f.type == kInteger)
                PushInteger(f, w.value);
            else if (f.type == kBoolean)
                lua_pushboolean(L, w.value != 0);
            else
                return false;
            lua_setfield(L, tidx, f.name.c_str());
            return true;
        }
        switch (f.type) {
            case kInteger:
                if (w.size == 4)
                    PushInteger(f, static_cast<std::int32_t>(U32(w.data)));
                else if (w.size == 8)
                    PushInteger(f, static_cast<std::int64_t>(U64(w.data)));
                else
                    return false;
                break;
            case kDouble: {
                if (w.size != 8) return false;
                const std::uint64_t bits = U64(w.data);
                double d;
                std::memcpy(&d, &bits, 8);
                lua_pushnumber(L, d);
                break;
            }
            case kString:
                lua_pushlstring(L, reinterpret_cast<const char*>(w.data), w.size);
                break;
            case kStruct: {
                lua_newtable(L);
                const long long used = Struct(f.st, w.data, w.size, lua_gettop(L), depth + 1);
                // A nested struct must use up its block exactly. The outermost one may leave bytes
                // unread, and Decode returns the count.
                if (used < 0 || static_cast<std::size_t>(used) != w.size) return false;
                break;
            }
            default:
                return false;
        }
        lua_setfield(L, tidx, f.name.c_str());
        return true;
    }

    bool Array(const Field& f, const std::uint8_t* p, std::size_t n, int aidx, int depth) {
        switch (f.type) {
            case kInteger:
            case kDouble: {
                if (n == 0 || n == 1) return true;  // a lone size byte is empty too
                const std::size_t w = p[0];
                // The first byte is the element width, so the remaining n - 1 bytes must divide
                // evenly. A width of 4 and n = 9 give two integers. Doubles have no 4-byte form.
                if ((w != 4 && w != 8) || (f.type == kDouble && w != 8) || (n - 1) % w)
                    return false;
                int i = 0;
                for (std::size_t at = 1; at < n; at += w) {
                    if (f.type == kDouble) {
                        const std::uint64_t bits = U64(p + at);
                        double d;
                        std::memcpy(&d, &bits, 8);
                        lua_pushnumber(L, d);
                    } else {
                        // Both branches widen to a signed 64-bit value, so a 4-byte ff ff ff ff
                        // arrives as -1.
                        PushInteger(f, w == 4 ? static_cast<std::int32_t>(U32(p + at))
                                              : static_cast<std::int64_t>(U64(p + at)));
                    }
                    lua_rawseti(L, aidx, ++i);
                }
                return true;
            }
            case kBoolean:
                for (std::size_t i = 0; i < n; ++i) {
                    lua_pushboolean(L, p[i] != 0);
                    lua_rawseti(L, aidx, static_cast<int>(i + 1));
                }
                return true;
            default:
                break;
        }
        std::size_t at = 0;
        int i = 0;
        while (at < n) {
            if (n - at < 4) return false;
            const std::uint32_t len = U32(p + at);
            if (n - at - 4 < len) return false;
            const std::uint8_t* e = p + at + 4;
            // Moves on before the element is decoded, so the continue for strings below can't
            // process the same one again.
            at += 4 + len;
            if (f.type == kString) {
                lua_pushlstring(L, reinterpret_cast<const char*>(e), len);
                lua_rawseti(L, aidx, ++i);
                continue;
            }
            lua_newtable(L);
            const int el = lua_gettop(L);
            const long long used = Struct(f.st, e, len, el, depth + 1);
            if (used < 0 || static_cast<std::size_t>(used) != len) return false;
            if (f.map) {
                lua_getfield(L, el, f.st->fields[0].name.c_str());
                if (lua_isnil(L, -1)) luaL_error(L, "Can't find key field in [%s]", f.name.c_str());
                lua_getfield(L, el, f.st->fields[1].name.c_str());
                if (lua_isnil(L, -1))
                    luaL_error(L, "Can't find value field in [%s]", f.name.c_str());
                // rawset pops the key and value, leaving the two-field element table for the pop
                // below. A repeated key overwrites the earlier value.
                lua_rawset(L, aidx);
                lua_pop(L, 1);
            } else if (f.key >= 0) {
                // Can't be null, because LoadSchema refused any schema whose index tag is missing
                // from the element type.
                const Field* k = f.st->FindTag(f.key);
                lua_getfield(L, el, k->name.c_str());
                if (lua_isnil(L, -1))
                    luaL_error(L, "Can't find main index (tag=%d) in [%s]", f.key, f.name.c_str());
                // The element becomes the value under its own index field: one whose index field
                // holds 7 is stored at [7], and the index field stays inside it too.
                lua_pushvalue(L, el);
                lua_rawset(L, aidx);
                lua_pop(L, 1);
            } else {
                lua_rawseti(L, aidx, ++i);
            }
        }
        return true;
    }
};

// --- the Lua functions ----------------------------------------------------------------------

int NewProto(lua_State* L) {
    std::size_t n;
    const char* s = luaL_checklstring(L, 1, &n);
    auto sp = LoadSchema(reinterpret_cast<const std::uint8_t*>(s), n);
    // A malformed schema returns no value instead of raising an error, so the script has to test
    // the result.
    if (!sp) return 0;
    // Ownership leaves C++ here. Lua's collector ignores light userdata, so the schema lives until
    // DeleteProto frees it.
    lua_pushlightuserdata(L, sp.release());
    return 1;
}

// Shared by every Lua state in the process, which lets one state save a schema and another load
// it. The entries borrow their pointers and start out null.
Sproto* g_slots[16];

int DeleteProto(lua_State* L) {
    Sproto* sp = CheckSproto(L, 1);
    for (auto& slot : g_slots)
        if (slot == sp) return 0;  // shared through saveproto: it lives on
    delete sp;
    return 0;
}

const Type* FindType(const Sproto* sp, const char* name) {
    for (auto& t : sp->types)
        if (t->name == name) return t.get();
    return nullptr;
}

int QueryType(lua_State* L) {
    Sproto* sp = CheckSproto(L, 1);
    const Type* t = FindType(sp, luaL_checkstring(L, 2));
    if (!t) return 0;
    lua_pushlightuserdata(L, const_cast<Type*>(t));
    return 1;
}

int Encode(lua_State* L) {
    const auto* t = static_cast<const Type*>(lua_touserdata(L, 1));
    if (!t) {
        // A null type, such as the confirm marker from Protocol, has nothing to encode and is
        // accepted only with an explicit nil as the second argument.
        luaL_checktype(L, 2, LUA_TNIL);
        lua_pushliteral(L, "");
        return 1;
    }
    luaL_checktype(L, 2, LUA_TTABLE);
    Encoder e(L);
    e.Struct(t, 2, 0);
    lua_pushlstring(L, e.out.data(), e.out.size());
    return 1;
}

int Decode(lua_State* L) {
    const auto* t = static_cast<const Type*>(lua_touserdata(L, 1));
    if (!t) return 0;
    const std::uint8_t* p;
    std::size_t n;
    int next;
    Data(L, 2, p, n, next);
    // A table after the data is filled in place; otherwise a new one is made. Either settop drops
    // surplus arguments but keeps the data below the table, so p stays valid during decoding.
    if (lua_istable(L, next)) {
        lua_settop(L, next);
    } else {
        lua_settop(L, next - 1);
        lua_newtable(L);
    }
    const int tidx = lua_gettop(L);
    Decoder d(L);
    const long long used = d.Struct(t, p, n, tidx, 0);
    if (used < 0) luaL_error(L, "decode error");
    lua_pushvalue(L, tidx);
    // Lets the caller find where the struct ended, which matters after Unpack, whose output can
    // carry padding zeros.
    lua_pushinteger(L, static_cast<lua_Integer>(used));
    return 2;
}

// Splits the input into 8-byte words and writes for each a tag byte, whose bit i says that byte i
// is nonzero, followed by the nonzero bytes. The word 05 00 00 07 00 00 00 00 becomes 09 05 07.
// Words without zeros go into raw runs instead.
int Pack(lua_State* L) {
    const std::uint8_t* p;
    std::size_t n;
    int next;
    Data(L, 1, p, n, next);
    std::string out;
    // A raw run holds at most 256 words, or 2048 bytes, and costs two bytes more than its data;
    // the rounded-up division counts such runs.
    out.reserve(n + 2 + 2 * ((n + 2047) / 2048));
    std::size_t runAt = 0;  // position of the open run's count byte
    int run = 0;
    auto close = [&] {
        // Stores the count less one, so that 1 to 256 words fit in one byte.
        if (run) out[runAt] = static_cast<char>(run - 1);
        run = 0;
    };
    for (std::size_t at = 0; at < n; at += 8) {
        // Zeroed for each word, so a short tail is padded: 3 bytes left over come back from Unpack
        // as 8.
        std::uint8_t w[8] = {};
        std::memcpy(w, p + at, std::min<std::size_t>(8, n - at));
        int nz = 0;
        for (auto b : w) nz += b != 0;
        if (run) {
            // An open run also takes words with one or two zeros. With 6 nonzero bytes the tagged
            // form would save one byte, but ending the run makes the next full word pay for a new
            // two-byte header.
            if (nz >= 6 && run < 256) {
                out.append(reinterpret_cast<const char*>(w), 8);
                ++run;
                continue;
            }
            close();
        }
        if (nz == 8) {
            // 0xff opens a raw run and is followed by a count byte, filled in by close once the
            // length is known. The ordinary tag below can't be 0xff, as a word of 8 nonzero bytes
            // never gets there.
            out.push_back('\xff');
            runAt = out.size();
            out.push_back('\0');
            out.append(reinterpret_cast<const char*>(w), 8);
            run = 1;
            continue;
        }
        std::uint8_t tag = 0;
        for (int i = 0; i < 8; ++i)
            if (w[i]) tag |= static_cast<std::uint8_t>(1u << i);
        out.push_back(static_cast<char>(tag));
        for (auto b : w)
            if (b) out.push_back(static_cast<char>(b));
    }
    close();
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Reverses Pack, emitting eight bytes for each ordinary tag and whole words for each raw run, so
// the output length is a multiple of 8. A stream that ends inside a word or run raises an error.
int Unpack(lua_State* L) {
    const std::uint8_t* p;
    std::size_t n;
    int next;
    Data(L, 1, p, n, next);
    std::string out;
    std::size_t at = 0;
    while (at < n) {
        const std::uint8_t tag = p[at++];
        if (tag == 0xff) {
            if (at >= n) luaL_error(L, "Invalid unpack stream");
            // The count byte is one less than the number of words: 00 means 8 raw bytes follow, ff
            // means 2048.
            const std::size_t len = (static_cast<std::size_t>(p[at++]) + 1) * 8;
            if (n - at < len) luaL_error(L, "Invalid unpack stream");
            out.append(reinterpret_cast<const char*>(p + at), len);
            at += len;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            if (tag & (1u << i)) {
                if (at >= n) luaL_error(L, "Invalid unpack stream");
                out.push_back(static_cast<char>(p[at++]));
            } else {
                out.push_back('\0');
            }
        }
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

void PushType(lua_State* L, const Type* t) {
    if (t)
        lua_pushlightuserdata(L, const_cast<Type*>(t));
    else
        lua_pushnil(L);
}

// Looks a protocol up by tag or by name and returns the other of the two, then the request and
// response types. An unknown protocol returns nothing. The type test is strict, so the string "5"
// is taken as a name, not a tag.
int Protocol(lua_State* L) {
    Sproto* sp = CheckSproto(L, 1);
    const Proto* found = nullptr;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const auto tag = static_cast<int>(lua_tointeger(L, 2));
        auto it = std::lower_bound(sp->protos.begin(), sp->protos.end(), tag,
                                   [](const Proto& p, int t) { return p.tag < t; });
        if (it != sp->protos.end() && it->tag == tag) found = &*it;
        if (!found) return 0;
        lua_pushlstring(L, found->name.data(), found->name.size());
    } else if (lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        for (const Proto& p : sp->protos)
            if (p.name == name) found = &p;
        if (!found) return 0;
        lua_pushinteger(L, found->tag);
    } else {
        return luaL_error(L, "Should be number or string");
    }
    PushType(L, found->request);
    if (found->confirm)
        lua_pushlightuserdata(L, nullptr);
    else
        PushType(L, found->response);
    return 3;
}

void PushDefault(lua_State* L, const Field& f, bool element) {
    switch (f.type) {
        case kInteger:
            lua_pushnumber(L, 0);
            return;
        case kDouble:
            lua_pushnumber(L, 0.0);
            return;
        case kBoolean:
            lua_pushboolean(L, 0);
            return;
        case kString:
            lua_pushliteral(L, "");
            return;
        default:
            // A struct inside an array is described by its bare type name, which Default stores
            // under __array. A single struct field gets a table with the name under __type, so the
            // two can be told apart.
            if (element) {
                lua_pushlstring(L, f.st->name.data(), f.st->name.size());
                return;
            }
            lua_newtable(L);
            lua_pushlstring(L, f.st->name.data(), f.st->name.size());
            lua_setfield(L, -2, "__type");
            return;
    }
}

// Builds a template table with an entry for each field of the type. Nested structs are named
// rather than expanded, so a type that refers to itself doesn't recurse.
int Default(lua_State* L) {
    const auto* t = static_cast<const Type*>(lua_touserdata(L, 1));
    if (!t) return luaL_argerror(L, 1, "Need a sproto_type object");
    lua_newtable(L);
    for (const Field& f : t->fields) {
        if (f.array) {
            lua_newtable(L);
            PushDefault(L, f, true);
            lua_setfield(L, -2, "__array");
        } else {
            PushDefault(L, f, false);
        }
        lua_setfield(L, -2, f.name.c_str());
    }
    return 1;
}

const char* TypeName(int t) {
    // Indexed by SType, so the order must match the enum and a new type needs its name here at the
    // same position.
    static const char* const names[] = {"integer", "boolean", "string", "double", "struct"};
    return names[t];
}

int DumpProto(lua_State* L) {
    Sproto* sp = CheckSproto(L, 1);
    std::printf("=== %d types ===\n", static_cast<int>(sp->types.size()));
    for (auto& t : sp->types) {
        std::printf("%s\n", t->name.c_str());
        for (const Field& f : t->fields)
            std::printf("\t%s (%d) %s%s\n", f.name.c_str(), f.tag, f.array ? "*" : "",
                        f.type == kStruct ? f.st->name.c_str() : TypeName(f.type));
    }
    std::printf("=== %d protocol ===\n", static_cast<int>(sp->protos.size()));
    for (const Proto& p : sp->protos)
        std::printf("\t%s (%d) request:%s response:%s\n", p.name.c_str(), p.tag,
                    p.request ? p.request->name.c_str() : "(null)",
                    p.confirm    ? "nil"
                    : p.response ? p.response->name.c_str()
                                 : "(null)");
    return 0;
}

int SlotArg(lua_State* L, int idx) {
    const lua_Integer slot = luaL_optinteger(L, idx, 0);
    // The bound is the length of g_slots and must change with it. A missing or nil argument means
    // slot 0.
    if (slot < 0 || slot >= 16)
        luaL_error(L, "Invalid global slot index %d", static_cast<int>(slot));
    return static_cast<int>(slot);
}

int SaveProto(lua_State* L) {
    Sproto* sp = CheckSproto(L, 1);
    // Only the pointer is replaced. The schema it displaces isn't freed, but DeleteProto can free
    // it once no slot refers to it.
    g_slots[SlotArg(L, 2)] = sp;
    return 0;
}

int LoadProto(lua_State* L) {
    const int slot = SlotArg(L, 1);
    if (!g_slots[slot]) luaL_error(L, "nil sproto at index %d", slot);
    // Gives out the same pointer that was saved, not a copy, so all users of the slot share one
    // schema.
    lua_pushlightuserdata(L, g_slots[slot]);
    return 1;
}

}  // namespace

int OpenSprotoCore(lua_State* L) {
    static const luaL_Reg fns[] = {
        {"newproto", NewProto},   {"deleteproto", DeleteProto}, {"dumpproto", DumpProto},
        {"querytype", QueryType}, {"encode", Encode},           {"decode", Decode},
        {"pack", Pack},           {"unpack", Unpack},           {"protocol", Protocol},
        {"default", Default},     {"saveproto", SaveProto},     {"loadproto", LoadProto},
        {nullptr, nullptr}};
    lua_newtable(L);
    // With a null name, luaL_register fills the table on top of the stack and sets no global; that
    // table is the module value returned.
    luaL_register(L, nullptr, fns);
    return 1;
}

}  // namespace corvanta::platform::lua::modules
