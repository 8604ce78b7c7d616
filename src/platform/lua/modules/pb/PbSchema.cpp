/*
 * Turns a serialized descriptor set into the types and fields a State looks up by name and number.
 * Load runs a Parser that copies the bytes into plain FileDesc trees, then a Merger that interns
 * types under dotted names, builds their fields and reindexes them. References between types go
 * through Intern, so a type may be named before it is described. A last pass over the types
 * settles open kinds and anchors field names in the Lua registry, and ReleaseRefs gives those
 * references back. The lookup tables hold raw pointers into a type's field list, so a change to
 * that list has to be followed by Reindex.
 */
#include "platform/lua/modules/pb/PbSchema.h"

#include <algorithm>

#include "platform/lua/modules/common/Wire.h"

namespace corvanta::platform::lua::modules::pb {

namespace {

using wire::Reader;

// Indexed by the descriptor's kind number, so the order is fixed: 9 gives "string", 18 gives
// "sint64". Slot 0 stands for a kind left out.
const char* const kKindNames[] = {"",         "double",   "float",   "int64",  "uint64",
                                  "int32",    "fixed64",  "fixed32", "bool",   "string",
                                  "group",    "message",  "bytes",   "uint32", "enum",
                                  "sfixed32", "sfixed64", "sint32",  "sint64"};

// What a descriptor set says, before it is merged: nothing reaches the state unless the whole
// set parses and every field is complete.
struct FieldDesc {
    std::string name;
    bool hasName = false;
    std::string extendee;
    std::int32_t number = 0;
    // 3 means repeated; Make treats other labels as singular.
    int label = 1;
    // 0 means the descriptor gave no kind. FieldOf accepts that only with a typeName, from which
    // Load later works out enum or message.
    int type = 0;
    std::string typeName;
    bool hasDefault = false;
    std::string defaultValue;
    // Three states: -1 not stated, 0 switched off, 1 switched on. Make needs the difference,
    // because an unstated value falls back to the syntax's default.
    int packed = -1;
    // -1 means outside any oneof, since 0 is a valid index.
    int oneofIndex = -1;
};
struct EnumDesc {
    std::string name;
    std::vector<std::pair<std::string, std::int32_t>> values;
};
struct MsgDesc {
    std::string name;
    std::vector<FieldDesc> fields;
    std::vector<MsgDesc> nested;
    std::vector<EnumDesc> enums;
    std::vector<FieldDesc> extensions;
    std::vector<std::string> oneofs;
    bool mapEntry = false;
};
struct FileDesc {
    std::string package;
    bool proto3 = false;
    std::vector<MsgDesc> messages;
    std::vector<EnumDesc> enums;
    std::vector<FieldDesc> extensions;
};

// Recursive descent over the wire format: Each walks one message's fields and hands sub-ranges to
// the method for that level. A false return travels up through the enclosing Each calls and ends
// the whole parse, so partly filled descriptions are never merged. References to a vector's back()
// stay valid during the nested call, because that call appends only to the new element's own
// members.
class Parser {
  public:
    explicit Parser(const std::uint8_t* base) : base_(base) {}
    // 1-based offset of the failing field's tag, so 0 can mean that no failure was recorded.
    std::size_t failedAt = 0;

    bool Set(Reader r, std::vector<FileDesc>& files) {
        return Each(r, [&](std::uint32_t n, Reader sub) {
            if (n != 1) return true;
            files.emplace_back();
            return File(sub, files.back());
        });
    }

  private:
    const std::uint8_t* base_;
    int depth_ = 0;

    // The innermost Each fails first and its position is kept; outer calls still pass through here
    // but do not overwrite it. A tag at byte offset 5 is reported as 6.
    bool Fail(const std::uint8_t* at) {
        if (!failedAt) failedAt = static_cast<std::size_t>(at - base_) + 1;
        return false;
    }
    static std::string Str(Reader r) { return std::string(r.p, r.end); }

    // Calls fn(number, sub) for each length-delimited field and fn(number, value reader) for
    // varints via Varint(); other wire types are skipped.
    template <class Fn>
    bool Each(Reader r, Fn&& fn, std::uint64_t* varints = nullptr, std::uint32_t maxVarint = 0) {
        // `varints`, when given, needs maxVarint + 1 slots: slot n receives field n and slot 0 the
        // presence bits. If a field occurs again, its last value stays.
        while (!r.AtEnd()) {
            const std::uint8_t* at = r.p;
            std::uint64_t tag = 0;
            if (!r.Varint(tag)) return Fail(at);
            // The low three bits are the wire type, the rest the field number: tag 26 (0x1A) is
            // wire type 2, field 3.
            const int w = static_cast<int>(tag & 7);
            const auto number = static_cast<std::uint32_t>(tag >> 3);
            if (w == wire::kBytes) {
                std::uint64_t len = 0;
                // The length is checked against what is left before it moves a pointer, so a
                // sub-reader never reaches past its parent.
                if (!r.Varint(len) || len > r.Left()) return Fail(at);
                Reader sub{r.p, r.p + len};
                r.p += len;
                if (!fn(number, sub)) return Fail(at);
            } else if (w == wire::kVarint && varints && number <= maxVarint) {
                if (!r.Varint(varints[number])) return Fail(at);
                varints[0] |= 1ull << number;  // bit n of slot 0: field n was present
            } else if (!r.Skip(w, number)) {
                return Fail(at);
            }
        }
        return true;
    }

    bool File(Reader r, FileDesc& f) {
        return Each(r, [&](std::uint32_t n, Reader sub) {
            switch (n) {
                case 2:
                    f.package = Str(sub);
                    return true;
                case 4:
                    f.messages.emplace_back();
                    return Message(sub, f.messages.back());
                case 5:
                    f.enums.emplace_back();
                    return Enum(sub, f.enums.back());
                case 7:
                    f.extensions.emplace_back();
                    return FieldOf(sub, f.extensions.back());
                case 12:
                    // Any other syntax string, or none, leaves the file as not proto3, which
                    // changes the packed default in Make.
                    f.proto3 = Str(sub) == "proto3";
                    return true;
                default:
                    return true;
            }
        });
    }

    bool Message(Reader r, MsgDesc& m) {
        // Message is the method that recurses into itself, so the nesting limit is counted here.
        // Leaving without the decrement is fine because false ends the whole parse.
        if (++depth_ > wire::kMaxDepth) return false;
        const bool ok = Each(r, [&](std::uint32_t n, Reader sub) {
            switch (n) {
                case 1:
                    m.name = Str(sub);
                    return true;
                case 2:
                    m.fields.emplace_back();
                    return FieldOf(sub, m.fields.back());
                case 3:
                    m.nested.emplace_back();
                    return Message(sub, m.nested.back());
                case 4:
                    m.enums.emplace_back();
                    return Enum(sub, m.enums.back());
                case 6:
                    m.extensions.emplace_back();
                    return FieldOf(sub, m.extensions.back());
                case 7: {
                    std::uint64_t v[8] = {};
                    if (!Each(
                            sub, [](std::uint32_t, Reader) { return true; }, v, 7))
                        return false;
                    if (v[0] & (1u << 7)) m.mapEntry = v[7] != 0;
                    return true;
                }
                case 8:
                    m.oneofs.emplace_back();
                    return Each(sub, [&](std::uint32_t on, Reader os) {
                        if (on == 1) m.oneofs.back() = Str(os);
                        return true;
                    });
                default:
                    return true;
            }
        });
        --depth_;
        return ok;
    }

    bool FieldOf(Reader r, FieldDesc& f) {
        // Slots 1 to 9 take the varint fields, slot 0 their presence bits. The bits let a stated
        // 0, such as oneof index 0, be told from a field that is absent and keeps its default.
        std::uint64_t v[10] = {};
        if (!Each(
                r,
                [&](std::uint32_t n, Reader sub) {
                    switch (n) {
                        case 1:
                            f.name = Str(sub);
                            f.hasName = true;
                            return true;
                        case 2:
                            f.extendee = Str(sub);
                            return true;
                        case 6:
                            f.typeName = Str(sub);
                            return true;
                        case 7:
                            f.defaultValue = Str(sub);
                            f.hasDefault = true;
                            return true;
                        case 8: {
                            std::uint64_t o[3] = {};
                            if (!Each(
                                    sub, [](std::uint32_t, Reader) { return true; }, o, 2))
                                return false;
                            if (o[0] & (1u << 2)) f.packed = o[2] != 0;
                            return true;
                        }
                        default:
                            return true;
                    }
                },
                v, 9))
            return false;
        if (v[0] & (1u << 3)) f.number = static_cast<std::int32_t>(v[3]);
        if (v[0] & (1u << 4)) f.label = static_cast<int>(v[4]);
        if (v[0] & (1u << 5)) f.type = static_cast<int>(v[5]);
        if (v[0] & (1u << 9)) f.oneofIndex = static_cast<int>(v[9]);
        // A field rejected by these checks has no failing byte of its own, so the enclosing Each
        // reports the position of the field's tag.
        if (!f.hasName || f.name.empty()) return false;
        if (f.type < 0 || f.type > kSInt64) return false;
        if ((f.type == kMessage || f.type == kEnum || f.type == kGroup || f.type == 0) &&
            f.typeName.empty())
            return false;
        return true;
    }

    bool Enum(Reader r, EnumDesc& e) {
        return Each(r, [&](std::uint32_t n, Reader sub) {
            if (n == 1) {
                e.name = Str(sub);
            } else if (n == 2) {
                std::string name;
                std::uint64_t v[3] = {};
                if (!Each(
                        sub,
                        [&](std::uint32_t vn, Reader vs) {
                            if (vn == 1) name = Str(vs);
                            return true;
                        },
                        v, 2))
                    return false;
                // A value without a number gets 0 from the cleared array. Negative numbers arrive
                // sign-extended to 64 bits, and the cast brings them back: all ones becomes -1.
                e.values.emplace_back(name, static_cast<std::int32_t>(v[2]));
            }
            return true;
        });
    }
};

// An empty scope still yields the leading dot: "" and "Foo" give ".Foo", ".a.b" and "Foo" give
// ".a.b.Foo". Type keys all take this form, so Dotted names match them.
std::string Qualify(const std::string& scope, const std::string& name) {
    return scope + "." + name;
}
std::string Dotted(const std::string& n) {
    return !n.empty() && n[0] != '.' ? "." + n : n;
}

// Applies one file's descriptions to the State. One Merger is made per file because the proto3
// flag differs between files. Loading a type again adds to its existing fields, with Put settling
// clashes.
class Merger {
  public:
    Merger(State& s, bool proto3) : s_(s), proto3_(proto3) {}

    void Enum(const std::string& scope, const EnumDesc& e) {
        Type* t = s_.Intern(Qualify(scope, e.name));
        Define(t, e.name);
        t->isEnum = true;
        for (const auto& [name, number] : e.values) {
            auto f = std::make_unique<Field>();
            f->name = name;
            f->number = number;
            Put(t, std::move(f));
        }
        t->Reindex();
    }

    void Message(const std::string& scope, const MsgDesc& m) {
        const std::string q = Qualify(scope, m.name);
        Type* t = s_.Intern(q);
        Define(t, m.name);
        t->isMap = m.mapEntry;
        t->proto3 = proto3_;
        // Must be set before the fields are made, since Make checks each oneof index against this
        // list.
        t->oneofs = m.oneofs;
        for (const auto& f : m.fields) Put(t, Make(f, t));
        t->Reindex();
        for (const auto& n : m.nested) Message(q, n);
        for (const auto& e : m.enums) Enum(q, e);
        for (const auto& x : m.extensions) Extension(x);
    }

    void Extension(const FieldDesc& f) {
        // The extended type may not be described yet. Intern then makes a placeholder that
        // collects the field but stays hidden from Find until Define marks it; Define leaves the
        // collected fields in place.
        Type* t = s_.Intern(Dotted(f.extendee));
        Put(t, Make(f, t));
        t->Reindex();
    }

  private:
    State& s_;
    bool proto3_;

    void Define(Type* t, const std::string& base) {
        t->basename = base;
        if (!t->defined) {
            // A cleared type comes back empty.
            t->defined = true;
            t->isEnum = t->isMap = false;
        }
    }

    std::unique_ptr<Field> Make(const FieldDesc& d, Type* owner) {
        auto f = std::make_unique<Field>();
        f->name = d.name;
        f->number = d.number;
        f->kind = d.type;
        f->repeated = d.label == 3;
        f->hasDefault = d.hasDefault;
        f->defaultValue = d.defaultValue;
        if (!d.typeName.empty()) {
            f->typeName = Dotted(d.typeName);
            f->type = s_.Intern(f->typeName);
        }
        // An index outside the owner's oneofs is dropped, so a stored index can be used on that
        // list directly.
        f->oneof =
            d.oneofIndex >= 0 && static_cast<std::size_t>(d.oneofIndex) < owner->oneofs.size()
                ? d.oneofIndex
                : -1;
        // Kind 0 is excluded because KindPackable would accept it, though the field may turn out
        // to be a message.
        const bool packable = d.type != 0 && KindPackable(d.type);
        // An explicit option wins over the syntax: a repeated int32 with nothing stated is packed
        // in a proto3 file and unpacked otherwise, while a stated false keeps it unpacked in both.
        f->packed = f->repeated && packable && (d.packed >= 0 ? d.packed == 1 : proto3_);
        return f;
    }

    // A field with the same name and number takes the old one's place; a clash on either evicts
    // the old one.
    static void Put(Type* t, std::unique_ptr<Field> f) {
        auto& v = t->fields;
        for (auto it = v.begin(); it != v.end();) {
            Field& old = **it;
            if (old.name == f->name && old.number == f->number) {
                // The registry reference to the name moves to the new field, so Load does not
                // create a second one for the same string.
                f->nameRef = old.nameRef;
                old.nameRef = LUA_NOREF;
                *it = std::move(f);
                return;
            }
            // Enum values may share a number, so there only the name clashes. In a message holding
            // a=1 and b=2, adding a=2 evicts both.
            if (old.name == f->name || (!t->isEnum && old.number == f->number)) {
                it = v.erase(it);
                continue;
            }
            ++it;
        }
        v.push_back(std::move(f));
    }
};

}  // namespace

const char* KindName(int kind) {
    return kind >= 1 && kind <= kSInt64 ? kKindNames[kind] : "";
}

// Gives the wire type of a single, unpacked value. Bool, enum and the remaining integer kinds fall
// to the default.
int KindWire(int kind) {
    switch (kind) {
        case kDouble:
        case kFixed64:
        case kSFixed64:
            return wire::kBit64;
        case kFloat:
        case kFixed32:
        case kSFixed32:
            return wire::kBit32;
        case kString:
        case kBytes:
        case kMessage:
            return wire::kBytes;
        case kGroup:
            return wire::kGroupStart;
        default:
            return wire::kVarint;
    }
}

bool KindUnsigned(int kind) {
    return kind == kUInt32 || kind == kUInt64 || kind == kFixed32 || kind == kFixed64;
}

bool KindPackable(int kind) {
    return kind != kString && kind != kBytes && kind != kMessage && kind != kGroup;
}

// Rebuilds the lookup tables from `fields`. Put may have destroyed fields these tables still point
// to, so they must not be read between a Put and this call.
void Type::Reindex() {
    byName.clear();
    byNumber.clear();
    dense.clear();
    byNumberSorted.clear();
    std::int32_t maxSmall = -1;
    for (auto& f : fields) {
        byName.emplace(f->name, f.get());
        byNumber.emplace(f->number, f.get());  // enum aliases: the first name wins
        if (f->number >= 0 && f->number < 256) maxSmall = std::max(maxSmall, f->number);
        byNumberSorted.push_back(f.get());
    }
    if (!isEnum) {
        // Direct lookup for numbers 0 to 255, sized to the largest one in use. Fields 1, 3 and 300
        // give four slots with 0 and 2 null, and 300 is found through byNumber. Without small
        // numbers the table is empty.
        dense.assign(static_cast<std::size_t>(maxSmall + 1), nullptr);
        for (auto& f : fields)
            if (f->number >= 0 && f->number <= maxSmall && !dense[f->number])
                dense[f->number] = f.get();
    }
    // Stable, so enum aliases with equal numbers keep their declaration order.
    std::stable_sort(byNumberSorted.begin(), byNumberSorted.end(),
                     [](const Field* a, const Field* b) { return a->number < b->number; });
}

// Accepts names with or without the leading dot. A type that was merely referred to, or has been
// cleared, exists in the map but is reported as not found.
Type* State::Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    auto it = name[0] == '.' ? types.find(name) : types.find("." + std::string(name));
    if (it == types.end() || !it->second->defined) return nullptr;
    return it->second.get();
}

// Returns the one Type for a name, creating an undefined one if needed. The map owns it through a
// unique_ptr, so the pointer held by fields and by `order` stays good as the map grows.
Type* State::Intern(const std::string& qualified) {
    auto it = types.find(qualified);
    if (it != types.end()) return it->second.get();
    auto t = std::make_unique<Type>();
    t->name = qualified;
    const auto dot = qualified.rfind('.');
    t->basename = dot == std::string::npos ? qualified : qualified.substr(dot + 1);
    Type* raw = t.get();
    types.emplace(qualified, std::move(t));
    order.push_back(raw);
    return raw;
}

// On success `pos` is size + 1, just past the input; on failure it is the 1-based position of the
// failing field, and the State is unchanged.
bool State::Load(lua_State* L, const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    std::vector<FileDesc> files;
    Parser parser(data);
    if (!parser.Set(Reader{data, data + size}, files)) {
        pos = parser.failedAt ? parser.failedAt : size + 1;
        return false;
    }
    for (const auto& f : files) {
        Merger m(*this, f.proto3);
        const std::string scope = f.package.empty() ? "" : "." + f.package;
        for (const auto& e : f.enums) m.Enum(scope, e);
        for (const auto& msg : f.messages) m.Message(scope, msg);
        for (const auto& x : f.extensions) m.Extension(x);
    }
    // Fields whose kind the descriptor left out take it from the type they name.
    for (Type* t : order)
        for (auto& f : t->fields) {
            // Has to wait until all files are merged, since isEnum is not settled before. A named
            // type that was never defined counts as a message. Enum values have no type and are
            // passed over.
            if (f->kind == 0 && f->type) f->kind = f->type->isEnum ? kEnum : kMessage;
            // Only fields without a reference get one, so a later Load leaves existing ones alone.
            // luaL_ref pops the pushed string, keeping the stack level.
            if (f->nameRef == LUA_NOREF && !t->isEnum) {
                lua_pushlstring(L, f->name.data(), f->name.size());
                f->nameRef = luaL_ref(L, LUA_REGISTRYINDEX);
            }
        }
    pos = size + 1;
    return true;
}

// Needs a Lua state that is still open. luaL_unref ignores LUA_NOREF, so unset references need no
// check and a second call does nothing. The types themselves remain, and a later Load anchors the
// message field names again.
void State::ReleaseRefs(lua_State* L) {
    for (int* r : {&arrayMetaRef, &mapMetaRef}) {
        luaL_unref(L, LUA_REGISTRYINDEX, *r);
        *r = LUA_NOREF;
    }
    for (Type* t : order) {
        for (int* r : {&t->defaultsRef, &t->hookRef, &t->encHookRef}) {
            luaL_unref(L, LUA_REGISTRYINDEX, *r);
            *r = LUA_NOREF;
        }
        for (auto& f : t->fields) {
            luaL_unref(L, LUA_REGISTRYINDEX, f->nameRef);
            f->nameRef = LUA_NOREF;
        }
    }
}

}  // namespace corvanta::platform::lua::modules::pb
