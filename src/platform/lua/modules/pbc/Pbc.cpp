// "protobuf.c": the pbc binding. An environment holds messages registered from serialized
// descriptor sets (names without a leading dot, extensions under qualified names); tables are
// encoded and decoded by it, with pbc's Lua value rules and default metatables. Also makes the
// global table `protobuf` (with this module as `c`) that the "protobuf" script fills.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/lua/modules/ProtocolModules.h"
#include "platform/lua/modules/common/Wire.h"

namespace corvanta::platform::lua::modules {

namespace {

using wire::Reader;

// pbc's type codes.
enum Code {
    // Codes start at 1, so 0 is free to mean "no such field" in _env_type. kRepeated is a flag
    // added on top of a code: a repeated string is 5 + 128 = 133.
    kInt = 1,
    kReal,
    kBool,
    kEnum,
    kString,
    kMessage,
    kFixed64,
    kFixed32,
    kBytes,
    kInt64,
    kUInt,
    kRepeated = 128
};

// descriptor.proto's field types.
enum PType {
    // Field::ptype holds these raw numbers as they come out of the descriptor. The codec switches
    // on them because Code merges types that differ on the wire.
    tDouble = 1,
    tFloat,
    tInt64,
    tUInt64,
    tInt32,
    tFixed64,
    tFixed32,
    tBool,
    tString,
    tGroup,
    tMessage,
    tBytes,
    tUInt32,
    tEnum,
    tSFixed32,
    tSFixed64,
    tSInt32,
    tSInt64
};

// Folds the descriptor types into the coarser codes that scripts and the default rules work with.
// Encoding details are lost here: int32 and sint32 both give kInt, though one is a plain varint
// and the other zigzag. Groups and unknown numbers give 0.
int CodeOf(int t) {
    switch (t) {
        case tInt32:
        case tSInt32:
            return kInt;
        case tDouble:
        case tFloat:
            return kReal;
        case tBool:
            return kBool;
        case tEnum:
            return kEnum;
        case tString:
            return kString;
        case tMessage:
            return kMessage;
        case tFixed64:
        case tSFixed64:
            return kFixed64;
        case tFixed32:
        case tSFixed32:
            return kFixed32;
        case tBytes:
            return kBytes;
        case tInt64:
        case tSInt64:
            return kInt64;
        case tUInt32:
        case tUInt64:
            return kUInt;
        default:
            return 0;
    }
}

// The wire type a single, unpacked value of the type travels with. The decoder compares it with
// the tag it read, and the encoder writes it into the tag. Integers, bools, enums and unrecognised
// type numbers all fall to varint.
int WireOf(int t) {
    switch (t) {
        case tDouble:
        case tFixed64:
        case tSFixed64:
            return wire::kBit64;
        case tFloat:
        case tFixed32:
        case tSFixed32:
            return wire::kBit32;
        case tString:
        case tBytes:
        case tMessage:
            return wire::kBytes;
        case tGroup:
            return wire::kGroupStart;
        default:
            return wire::kVarint;
    }
}

// Declared ahead because Field points at both, while Message in turn owns Fields.
struct Enum;
struct Message;

// One declared field or extension. It is owned by its Message; message and enumType are borrowed
// pointers into the Env, null until Env::Resolve fills them in.
struct Field {
    std::string name;
    std::int32_t number = 0;
    int ptype = 0;
    int label = 1;  // 1 optional, 2 required, 3 repeated
    bool packed = false;
    std::string typeName;  // without the leading dot
    // Keeps an explicit empty default apart from no default, since defaultValue is empty in both
    // cases. Enums depend on the difference.
    bool hasDefault = false;
    std::string defaultValue;
    // Resolved when used (a type may be registered later).
    Message* message = nullptr;
    Enum* enumType = nullptr;
    bool Repeated() const { return label == 3; }
};

// Values stay in declaration order, because the first one is the default of an enum field that
// declares none. Both lookups are linear scans that stop at the first match, so of two names
// sharing a number, the one declared first is what decoding yields.
struct Enum {
    std::string name;
    std::vector<std::pair<std::string, std::int32_t>> values;
    // The returned pointer refers into values and is good for as long as that list is unchanged;
    // null means the number is unknown.
    const std::string* NameOf(std::int32_t v) const {
        for (auto& [n, num] : values)
            if (num == v) return &n;
        return nullptr;
    }
    // Leaves v untouched when the name is unknown, so callers must test the result before using
    // it.
    bool IdOf(std::string_view n, std::int32_t& v) const {
        for (auto& [name, num] : values)
            if (name == n) {
                v = num;
                return true;
            }
        return false;
    }
};

// fields owns the Field objects; the two maps are borrowed indexes over them, by name for Lua keys
// and by number for wire tags.
struct Message {
    std::string name;
    std::vector<std::unique_ptr<Field>> fields;
    std::unordered_map<std::string, Field*> byName;
    std::unordered_map<std::int32_t, Field*> byNumber;
    // The indexes are filled before the move, since f is empty afterwards. The raw pointers stay
    // good when the vector grows because the Fields live on the heap. A later field with the same
    // name or number takes over that index entry, while the earlier one remains in fields.
    void Add(std::unique_ptr<Field> f) {
        byName[f->name] = f.get();
        byNumber[f->number] = f.get();
        fields.push_back(std::move(f));
    }
};

// Everything one environment knows. The maps own the types through unique_ptr, so a rehash does
// not move them and the pointers cached in Field::message and Field::enumType survive further
// insertions. files records the names of loaded descriptor files for the dependency check, and
// lastError waits there until _last_error collects it.
struct Env {
    std::unordered_map<std::string, std::unique_ptr<Message>> messages;
    std::unordered_map<std::string, std::unique_ptr<Enum>> enums;
    std::unordered_set<std::string> files;
    std::string lastError;

    Message* FindMessage(std::string_view n) {
        auto it = messages.find(std::string(n));
        return it == messages.end() ? nullptr : it->second.get();
    }
    Enum* FindEnum(std::string_view n) {
        auto it = enums.find(std::string(n));
        return it == enums.end() ? nullptr : it->second.get();
    }
    // Looks the type up by name on first use and caches a hit; a miss is retried on the next call,
    // so a field can refer to a type registered later. Scalars are true at once. The codec must
    // see true here before it follows message or enumType.
    bool Resolve(Field* f) {
        if (f->ptype == tMessage && !f->message) f->message = FindMessage(f->typeName);
        if (f->ptype == tEnum && !f->enumType) f->enumType = FindEnum(f->typeName);
        return f->ptype == tMessage ? f->message != nullptr
                                    : f->ptype != tEnum || f->enumType != nullptr;
    }
};

// --- descriptor sets ------------------------------------------------------------------------

struct FieldDesc {
    // The parsed form of a field before it enters an environment. Type names still carry the
    // leading dot here; MakeField removes it.
    std::string name, extendee, typeName, defaultValue;
    bool hasDefault = false;
    std::int32_t number = 0;
    int label = 1, type = 0, packed = 0;
};
struct EnumDesc {
    std::string name;
    std::vector<std::pair<std::string, std::int32_t>> values;
};
// Mirrors the nesting of the descriptor. AddMessage and AddExtensions flatten it into dotted
// names.
struct MsgDesc {
    std::string name;
    std::vector<FieldDesc> fields, extensions;
    std::vector<MsgDesc> nested;
    std::vector<EnumDesc> enums;
};
struct FileDesc {
    std::string name, package;
    std::vector<std::string> deps;
    std::vector<MsgDesc> messages;
    std::vector<EnumDesc> enums;
    std::vector<FieldDesc> extensions;
};

// Calls onBytes(number, sub) for length-delimited fields, onVarint(number, v) for varints.
template <class B, class V>
bool Walk(Reader r, B&& onBytes, V&& onVarint) {
    // The Reader is taken by value, so the caller's cursor does not move. onBytes can stop the
    // walk by returning false, which passes a nested parse failure outwards; onVarint cannot.
    while (!r.AtEnd()) {
        std::uint64_t tag = 0;
        if (!r.Varint(tag)) return false;
        // The low three bits of a tag are the wire type and the rest is the field number: tag 10
        // gives 10 & 7 = 2, length-delimited, and 10 >> 3 = 1.
        const int w = static_cast<int>(tag & 7);
        const auto n = static_cast<std::uint32_t>(tag >> 3);
        if (w == wire::kBytes) {
            std::uint64_t len = 0;
            // The length must be checked against the bytes left before it is added to the pointer,
            // otherwise the sub-reader could run past the buffer.
            if (!r.Varint(len) || len > r.Left()) return false;
            if (!onBytes(n, Reader{r.p, r.p + len})) return false;
            // Advances by the declared length whatever the callback consumed, since it worked on
            // its own Reader.
            r.p += len;
        } else if (w == wire::kVarint) {
            std::uint64_t v = 0;
            if (!r.Varint(v)) return false;
            onVarint(n, v);
        } else if (!r.Skip(w, n)) {
            return false;
        }
    }
    return true;
}

std::string Str(Reader r) {
    return std::string(r.p, r.end);
}
auto NoVarint = [](std::uint32_t, std::uint64_t) {};

// Reads the members of one FieldDescriptorProto that registration uses and ignores the rest.
// Members that are absent keep FieldDesc's initial values, so a missing label means optional.
bool ParseField(Reader r, FieldDesc& f) {
    return Walk(
        r,
        [&](std::uint32_t n, Reader s) {
            switch (n) {
                case 1:
                    f.name = Str(s);
                    break;
                case 2:
                    f.extendee = Str(s);
                    break;
                case 6:
                    f.typeName = Str(s);
                    break;
                case 7:
                    f.defaultValue = Str(s);
                    // Set even when the text is empty, so that an explicit empty default is still
                    // known to be there.
                    f.hasDefault = true;
                    break;
                case 8:
                    // The options are a nested message, so they need a walk of their own; from it
                    // just member 2, the packed flag, is taken.
                    return Walk(
                        s, [](std::uint32_t, Reader) { return true; },
                        [&](std::uint32_t on, std::uint64_t v) {
                            if (on == 2) f.packed = v != 0;
                        });
                default:
                    break;
            }
            return true;
        },
        [&](std::uint32_t n, std::uint64_t v) {
            // Negative int32 values arrive as 64-bit varints; the narrowing cast keeps the low 32
            // bits and so restores the sign.
            if (n == 3) f.number = static_cast<std::int32_t>(v);
            if (n == 4) f.label = static_cast<int>(v);
            if (n == 5) f.type = static_cast<int>(v);
        });
}

// Collects the enum's name and its values in wire order. That order matters later, because the
// first value acts as the default.
bool ParseEnum(Reader r, EnumDesc& e) {
    return Walk(
        r,
        [&](std::uint32_t n, Reader s) {
            if (n == 1) e.name = Str(s);
            if (n != 2) return true;
            std::string name;
            std::int32_t number = 0;
            // Each value is a small message of its own. A value without a number keeps 0, and a
            // malformed one makes the whole enum fail.
            if (!Walk(
                    s,
                    [&](std::uint32_t vn, Reader vs) {
                        if (vn == 1) name = Str(vs);
                        return true;
                    },
                    [&](std::uint32_t vn, std::uint64_t v) {
                        // A value of -1 comes in as a varint with all 64 bits set, and the cast
                        // turns it back into -1.
                        if (vn == 2) number = static_cast<std::int32_t>(v);
                    }))
                return false;
            e.values.emplace_back(name, number);
            return true;
        },
        NoVarint);
}

// Recurses into nested message types, with depth counting the levels from 0 at the file. The limit
// keeps a deeply nested descriptor from exhausting the C++ stack; going over it counts as a parse
// failure.
bool ParseMessage(Reader r, MsgDesc& m, int depth) {
    if (depth > wire::kMaxDepth) return false;
    return Walk(
        r,
        [&](std::uint32_t n, Reader s) {
            switch (n) {
                case 1:
                    m.name = Str(s);
                    return true;
                case 2:
                    m.fields.emplace_back();
                    return ParseField(s, m.fields.back());
                case 3:
                    m.nested.emplace_back();
                    // The new element is parsed in place. The recursion appends to that element's
                    // own vectors and not to m.nested, so the reference it works on is not
                    // invalidated.
                    return ParseMessage(s, m.nested.back(), depth + 1);
                case 4:
                    m.enums.emplace_back();
                    return ParseEnum(s, m.enums.back());
                case 6:
                    m.extensions.emplace_back();
                    return ParseField(s, m.extensions.back());
                default:
                    return true;
            }
        },
        NoVarint);
}

// Fills files from the entries of a FileDescriptorSet without touching any environment, so a
// malformed set can be rejected before anything is registered.
bool ParseSet(Reader r, std::vector<FileDesc>& files) {
    return Walk(
        r,
        [&](std::uint32_t n, Reader s) {
            if (n != 1) return true;
            files.emplace_back();
            // This reference holds because files does not grow again until the inner walk has
            // returned.
            FileDesc& f = files.back();
            return Walk(
                s,
                [&](std::uint32_t fn, Reader fs) {
                    switch (fn) {
                        case 1:
                            f.name = Str(fs);
                            return true;
                        case 2:
                            f.package = Str(fs);
                            return true;
                        case 3:
                            f.deps.push_back(Str(fs));
                            return true;
                        case 4:
                            f.messages.emplace_back();
                            return ParseMessage(fs, f.messages.back(), 0);
                        case 5:
                            f.enums.emplace_back();
                            return ParseEnum(fs, f.enums.back());
                        case 7:
                            f.extensions.emplace_back();
                            return ParseField(fs, f.extensions.back());
                        default:
                            return true;
                    }
                },
                NoVarint);
        },
        NoVarint);
}

// Turns ".pkg.Msg" into "pkg.Msg", the form used as key in Env. A name without the dot passes
// through unchanged.
std::string Undot(const std::string& s) {
    return !s.empty() && s[0] == '.' ? s.substr(1) : s;
}
// Builds the dotted name: scope "pkg" and name "Msg" give "pkg.Msg", while an empty scope gives
// plain "Msg" without a leading dot.
std::string Join(const std::string& scope, const std::string& name) {
    return scope.empty() ? name : scope + "." + name;
}

// Copies a parsed field into its lasting form. The type pointers stay null, because the type named
// may not be registered yet; Resolve finds it at first use.
std::unique_ptr<Field> MakeField(const FieldDesc& d) {
    auto f = std::make_unique<Field>();
    f->name = d.name;
    f->number = d.number;
    f->ptype = d.type;
    f->label = d.label;
    // Packed has a meaning just for repeated fields, so the flag is dropped for other labels. The
    // encoder tests it only after it has seen that the field is repeated.
    f->packed = d.packed && d.label == 3;
    f->typeName = Undot(d.typeName);
    f->hasDefault = d.hasDefault;
    f->defaultValue = d.defaultValue;
    return f;
}

void AddEnum(Env& env, const std::string& scope, const EnumDesc& e) {
    auto en = std::make_unique<Enum>();
    en->name = Join(scope, e.name);
    en->values = e.values;
    // The key is looked up before the assignment empties en, as std::move by itself is a mere
    // cast. An enum already held under this name is replaced.
    env.enums[en->name] = std::move(en);
}

// Adds the field to the message it extends, keyed by its qualified name: extension "note" in
// package "pkg" is reached as "pkg.note" in Lua tables. An extension whose target message is not
// registered is dropped without an error.
void AddExtension(Env& env, const std::string& scope, const FieldDesc& d) {
    Message* target = env.FindMessage(Undot(d.extendee));
    if (!target) return;
    auto f = MakeField(d);
    f->name = Join(scope, d.name);
    target->Add(std::move(f));
}

// Registers a message and then its nested types with the message's full name as their scope, so
// Inner inside Outer of package pkg becomes "pkg.Outer.Inner".
void AddMessage(Env& env, const std::string& scope, const MsgDesc& m) {
    auto msg = std::make_unique<Message>();
    msg->name = Join(scope, m.name);
    for (const FieldDesc& d : m.fields) msg->Add(MakeField(d));
    // Copied out because msg is moved into the map on the next line, while the name is still
    // needed as scope for the nested types.
    const std::string name = msg->name;
    env.messages[name] = std::move(msg);
    for (const auto& e : m.enums) AddEnum(env, name, e);
    for (const auto& n : m.nested) AddMessage(env, name, n);
}

// Walks the nesting with the same scopes as AddMessage and picks up the extensions declared inside
// messages. It is a separate pass because AddExtension needs the target to be registered already.
void AddExtensions(Env& env, const std::string& scope, const MsgDesc& m) {
    const std::string name = Join(scope, m.name);
    for (const auto& x : m.extensions) AddExtension(env, name, x);
    for (const auto& n : m.nested) AddExtensions(env, name, n);
}

// Parses the whole set first, then loads its files in dependency order. On failure the reason is
// left in env.lastError.
bool Register(Env& env, const std::uint8_t* p, std::size_t n) {
    std::vector<FileDesc> files;
    if (!ParseSet(Reader{p, p + n}, files)) {
        env.lastError = "register open google.protobuf.FileDescriptorSet fail";
        return false;
    }
    // Zero bytes parse without error but contain no file, so that case is reported here.
    if (files.empty()) {
        env.lastError = "register empty";
        return false;
    }
    // Holds pointers into files, which must not be resized from here on.
    std::vector<const FileDesc*> pending;
    for (const auto& f : files) pending.push_back(&f);
    // Repeats passes over the remaining files until one pass achieves nothing. If the set lists b
    // before a and b depends on a, the first pass leaves b and loads a, and the second loads b.
    for (bool progress = true; progress && !pending.empty();) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const FileDesc& f = **it;
            if (env.files.count(f.name)) {  // registered before: skipped
                it = pending.erase(it);
                progress = true;
                continue;
            }
            bool ready = true;
            // A dependency counts when its file was loaded earlier in this set or by a previous
            // registration.
            for (const auto& d : f.deps) ready = ready && env.files.count(d);
            if (!ready) {
                ++it;
                continue;
            }
            for (const auto& e : f.enums) AddEnum(env, f.package, e);
            for (const auto& m : f.messages) AddMessage(env, f.package, m);
            // Messages go in first for the whole file, so an extension can target a message
            // declared further down in the same file.
            for (const auto& m : f.messages) AddExtensions(env, f.package, m);
            for (const auto& x : f.extensions) AddExtension(env, f.package, x);
            // Recorded after the types are in, which lets files that depend on this one load in
            // the same pass if they come later in the list.
            env.files.insert(f.name);
            it = pending.erase(it);
            progress = true;
        }
    }
    // What remains depends on a file that is not there, or on itself through a cycle. Files loaded
    // before this point stay registered despite the failure.
    if (!pending.empty()) {
        env.lastError = "register dependency error";
        return false;
    }
    return true;
}

// The descriptor.proto types every environment starts with, enough to read and write the
// descriptor sets registration takes.
void AddBuiltins(Env& env) {
    // One row of the field tables below; typeName is null for scalar fields and otherwise lacks
    // the "google.protobuf." prefix.
    struct F {
        const char* name;
        int number, type, label;
        const char* typeName;
    };
    // Builds a message directly, under the same dotted names that registration would produce. The
    // type references are resolved later, so the order of these calls does not matter.
    auto msg = [&](const char* name, std::initializer_list<F> fields) {
        auto m = std::make_unique<Message>();
        m->name = std::string("google.protobuf.") + name;
        for (const F& d : fields) {
            auto f = std::make_unique<Field>();
            f->name = d.name;
            f->number = d.number;
            f->ptype = d.type;
            f->label = d.label;
            if (d.typeName) f->typeName = std::string("google.protobuf.") + d.typeName;
            m->Add(std::move(f));
        }
        env.messages[m->name] = std::move(m);
    };
    // These are Field::label values. Rq is 3, which is what Repeated() tests, so "file" decodes to
    // an array of tables.
    constexpr int O = 1, Rq = 3;
    msg("FileDescriptorSet", {{"file", 1, tMessage, Rq, "FileDescriptorProto"}});
    msg("FileDescriptorProto", {{"name", 1, tString, O, nullptr},
                                {"package", 2, tString, O, nullptr},
                                {"dependency", 3, tString, Rq, nullptr},
                                {"message_type", 4, tMessage, Rq, "DescriptorProto"},
                                {"enum_type", 5, tMessage, Rq, "EnumDescriptorProto"},
                                {"service", 6, tMessage, Rq, "ServiceDescriptorProto"},
                                {"extension", 7, tMessage, Rq, "FieldDescriptorProto"},
                                {"options", 8, tMessage, O, "FileOptions"}});
    msg("DescriptorProto", {{"name", 1, tString, O, nullptr},
                            {"field", 2, tMessage, Rq, "FieldDescriptorProto"},
                            {"nested_type", 3, tMessage, Rq, "DescriptorProto"},
                            {"enum_type", 4, tMessage, Rq, "EnumDescriptorProto"},
                            {"extension_range", 5, tMessage, Rq, "DescriptorProto.ExtensionRange"},
                            {"extension", 6, tMessage, Rq, "FieldDescriptorProto"},
                            {"options", 7, tMessage, O, "MessageOptions"}});
    // The dotted name stands for a nested type, matching what AddMessage makes of nesting.
    msg("DescriptorProto.ExtensionRange",
        {{"start", 1, tInt32, O, nullptr}, {"end", 2, tInt32, O, nullptr}});
    msg("FieldDescriptorProto", {{"name", 1, tString, O, nullptr},
                                 {"extendee", 2, tString, O, nullptr},
                                 {"number", 3, tInt32, O, nullptr},
                                 {"label", 4, tEnum, O, "FieldDescriptorProto.Label"},
                                 {"type", 5, tEnum, O, "FieldDescriptorProto.Type"},
                                 {"type_name", 6, tString, O, nullptr},
                                 {"default_value", 7, tString, O, nullptr},
                                 {"options", 8, tMessage, O, "FieldOptions"}});
    msg("EnumDescriptorProto", {{"name", 1, tString, O, nullptr},
                                {"value", 2, tMessage, Rq, "EnumValueDescriptorProto"},
                                {"options", 3, tMessage, O, "EnumOptions"}});
    msg("EnumValueDescriptorProto", {{"name", 1, tString, O, nullptr},
                                     {"number", 2, tInt32, O, nullptr},
                                     {"options", 3, tMessage, O, "EnumValueOptions"}});
    msg("ServiceDescriptorProto", {{"name", 1, tString, O, nullptr},
                                   {"method", 2, tMessage, Rq, "MethodDescriptorProto"},
                                   {"options", 3, tMessage, O, "ServiceOptions"}});
    msg("MethodDescriptorProto", {{"name", 1, tString, O, nullptr},
                                  {"input_type", 2, tString, O, nullptr},
                                  {"output_type", 3, tString, O, nullptr},
                                  {"options", 4, tMessage, O, "MethodOptions"}});
    // optimize_for is declared as a plain integer, so it reads as a number and needs no enum entry
    // here; ctype in FieldOptions is treated the same way.
    msg("FileOptions", {{"java_package", 1, tString, O, nullptr},
                        {"java_outer_classname", 8, tString, O, nullptr},
                        {"optimize_for", 9, tInt32, O, nullptr},
                        {"java_multiple_files", 10, tBool, O, nullptr}});
    msg("MessageOptions", {{"message_set_wire_format", 1, tBool, O, nullptr}});
    msg("FieldOptions", {{"ctype", 1, tInt32, O, nullptr},
                         {"packed", 2, tBool, O, nullptr},
                         {"deprecated", 3, tBool, O, nullptr}});
    // The empty option messages still have to exist. Without them Resolve would fail for the
    // "options" fields that name them: the decoder would skip those fields and the encoder would
    // raise an error.
    msg("EnumOptions", {});
    msg("EnumValueOptions", {});
    msg("ServiceOptions", {});
    msg("MethodOptions", {});
    // The enum counterpart of msg, with the values kept in the order given.
    auto en = [&](const char* name, std::vector<std::pair<std::string, std::int32_t>> values) {
        auto e = std::make_unique<Enum>();
        e->name = std::string("google.protobuf.") + name;
        e->values = std::move(values);
        env.enums[e->name] = std::move(e);
    };
    // The numbers equal PType. A decoded descriptor shows the names, so field type 9 reads as
    // "TYPE_STRING".
    en("FieldDescriptorProto.Type", {{"TYPE_DOUBLE", 1},
                                     {"TYPE_FLOAT", 2},
                                     {"TYPE_INT64", 3},
                                     {"TYPE_UINT64", 4},
                                     {"TYPE_INT32", 5},
                                     {"TYPE_FIXED64", 6},
                                     {"TYPE_FIXED32", 7},
                                     {"TYPE_BOOL", 8},
                                     {"TYPE_STRING", 9},
                                     {"TYPE_GROUP", 10},
                                     {"TYPE_MESSAGE", 11},
                                     {"TYPE_BYTES", 12},
                                     {"TYPE_UINT32", 13},
                                     {"TYPE_ENUM", 14},
                                     {"TYPE_SFIXED32", 15},
                                     {"TYPE_SFIXED64", 16},
                                     {"TYPE_SINT32", 17},
                                     {"TYPE_SINT64", 18}});
    en("FieldDescriptorProto.Label",
       {{"LABEL_OPTIONAL", 1}, {"LABEL_REQUIRED", 2}, {"LABEL_REPEATED", 3}});
    // Marks the file as loaded, so that sets depending on it are accepted and a copy of it inside
    // a set is skipped instead of replacing the types above.
    env.files.insert("google/protobuf/descriptor.proto");
}

// --- the environment userdata ---------------------------------------------------------------

constexpr const char* kEnvMeta = "corvanta.pbc.Env";
// Registry key of the table that maps a Message address to its metatable. It is shared by all
// environments in the Lua state.
constexpr const char* kMetaCache = "corvanta.pbc.meta";

// The userdata holds a pointer to the Env, which is null once the collector hook has run.
// luaL_error does not return, so callers get a usable pointer. idx may also be an upvalue index,
// as in DefaultIndex.
Env* CheckEnv(lua_State* L, int idx) {
    auto** box = static_cast<Env**>(luaL_checkudata(L, idx, kEnvMeta));
    if (!*box) luaL_error(L, "userdata %d is nil", idx);
    return *box;
}

// Reads the box directly and not through CheckEnv, since a null pointer must not raise an error
// here. Deleting null does nothing, so a second call is harmless.
int EnvGc(lua_State* L) {
    auto** box = static_cast<Env**>(luaL_checkudata(L, 1, kEnvMeta));
    delete *box;
    *box = nullptr;
    return 0;
}

int EnvNew(lua_State* L) {
    auto** box = static_cast<Env**>(lua_newuserdata(L, sizeof(Env*)));
    *box = nullptr;
    // True just the first time the metatable is created in this Lua state; in either case it is
    // left on the stack for the lua_setmetatable below.
    if (luaL_newmetatable(L, kEnvMeta)) {
        lua_pushcfunction(L, EnvGc);
        lua_setfield(L, -2, "__gc");
    }
    // The metatable goes on while the box still holds null. If building the Env fails afterwards,
    // the collector finds null and has nothing to free.
    lua_setmetatable(L, -2);
    *box = new Env();
    AddBuiltins(**box);
    return 1;
}

// Raises a general error on failure; the specific reason can be fetched with _last_error.
int EnvRegister(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    std::size_t n;
    const char* s = luaL_checklstring(L, 2, &n);
    if (!Register(*env, reinterpret_cast<const std::uint8_t*>(s), n))
        luaL_error(L, "register fail");
    return 0;
}

// Two questions in one function. Without a key it returns a boolean: is this a known message or
// enum. With a key it returns the field's code plus the repeated flag, and for message and enum
// fields the type name as a second result. A repeated message field gives 6 + 128 = 134 and its
// type.
int EnvType(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    const char* type = luaL_checkstring(L, 2);
    Message* m = env->FindMessage(type);
    if (lua_isnoneornil(L, 3)) {
        lua_pushboolean(L, m != nullptr || env->FindEnum(type) != nullptr);
        return 1;
    }
    const char* key = luaL_checkstring(L, 3);
    Field* f = nullptr;
    if (m) {
        auto it = m->byName.find(key);
        if (it != m->byName.end()) f = it->second;
    }
    // An unknown message and an unknown field look the same to the caller: both give 0.
    if (!f) {
        lua_pushinteger(L, 0);
        return 1;
    }
    lua_pushinteger(L, CodeOf(f->ptype) + (f->Repeated() ? kRepeated : 0));
    if (f->ptype == tMessage || f->ptype == tEnum) {
        lua_pushlstring(L, f->typeName.data(), f->typeName.size());
        return 2;
    }
    return 1;
}

int EnvEnumId(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    Enum* e = env->FindEnum(luaL_checkstring(L, 2));
    std::int32_t v;
    std::size_t n;
    const char* name = luaL_checklstring(L, 3, &n);
    // An unknown enum or name returns no values at all, which the script sees as nil. v is read
    // only after IdOf has set it.
    if (!e || !e->IdOf(std::string_view(name, n), v)) return 0;
    lua_pushinteger(L, v);
    return 1;
}

// Reading the error also clears it, so a second call returns an empty string unless something
// failed in between.
int LastError(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    lua_pushlstring(L, env->lastError.data(), env->lastError.size());
    env->lastError.clear();
    return 1;
}

// --- defaults and metatables ----------------------------------------------------------------

void PushMeta(lua_State* L, int envIdx, Message* m);

// Passes the 64 bits as an eight-byte string in the machine's byte order, because a Lua number
// could not hold them all. The encoder copies the same bytes back.
void PushFixed64(lua_State* L, std::uint64_t v) {
    char b[8];
    std::memcpy(b, &v, 8);
    lua_pushlstring(L, b, 8);
}

// Negative text goes through the signed parser and is carried as its bit pattern: "-1" becomes all
// ones, and a cast to int64 gives -1 again. Base 0 also accepts "0x10" as 16. Empty text, meaning
// no default, is 0.
std::uint64_t ParseDefaultInt(const std::string& s) {
    if (s.empty()) return 0;
    return s[0] == '-' ? static_cast<std::uint64_t>(std::strtoll(s.c_str(), nullptr, 0))
                       : std::strtoull(s.c_str(), nullptr, 0);
}

// The default of an absent field (a fresh one for tables).
void PushFieldDefault(lua_State* L, Env& env, int envIdx, Field* f) {
    // A repeated field has no declared default, so an empty table without a metatable stands for
    // it.
    if (f->Repeated()) {
        lua_newtable(L);
        return;
    }
    const std::string& d = f->defaultValue;
    switch (CodeOf(f->ptype)) {
        case kInt:
        case kInt64:
            // The cast back to signed undoes the bit pattern from ParseDefaultInt, so "-5" is
            // pushed as -5.
            lua_pushnumber(L, static_cast<double>(static_cast<std::int64_t>(ParseDefaultInt(d))));
            return;
        case kUInt:
            lua_pushnumber(L, static_cast<double>(ParseDefaultInt(d)));
            return;
        case kReal:
            lua_pushnumber(L, d.empty() ? 0.0 : std::strtod(d.c_str(), nullptr));
            return;
        case kBool:
            lua_pushboolean(L, d == "true");
            return;
        case kString:
        case kBytes:
            lua_pushlstring(L, d.data(), d.size());
            return;
        case kFixed64:
            PushFixed64(L, ParseDefaultInt(d));
            return;
        case kFixed32:
            // A 32-bit fixed value is carried in the pointer itself, the form the decoder produces
            // and the encoder demands.
            lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<std::uintptr_t>(
                                         static_cast<std::uint32_t>(ParseDefaultInt(d)))));
            return;
        case kEnum: {
            // The field may not have been resolved yet, because a default can be asked for before
            // any value of this field was decoded.
            env.Resolve(f);
            // An explicit default is already the value's name. Otherwise the first declared value
            // counts, and nil is left when the enum is unknown or has no values.
            if (f->hasDefault)
                lua_pushlstring(L, d.data(), d.size());
            else if (f->enumType && !f->enumType->values.empty())
                lua_pushstring(L, f->enumType->values.front().first.c_str());
            else
                lua_pushnil(L);
            return;
        }
        case kMessage:
            lua_newtable(L);
            // With the metatable in place, reads can go on through absent sub-messages: a missing
            // "a" still lets a.b give b's default. If the type is not registered, a plain empty
            // table is returned.
            if (env.Resolve(f)) {
                PushMeta(L, envIdx, f->message);
                lua_setmetatable(L, -2);
            }
            return;
        default:
            lua_pushnil(L);
            return;
    }
}

// __index of a decoded message: the field's default, or an error for an undeclared key.
int DefaultIndex(lua_State* L) {
    // The closure holds the environment userdata as its first upvalue, which keeps the Env from
    // being collected as long as a metatable can still be reached. The second upvalue is the
    // Message the metatable belongs to.
    Env* env = CheckEnv(L, lua_upvalueindex(1));
    auto* m = static_cast<Message*>(lua_touserdata(L, lua_upvalueindex(2)));
    std::size_t n;
    const char* key = lua_tolstring(L, 2, &n);
    // A numeric key is converted to a string and looked up; other key types give null here and
    // raise an error naming their type.
    if (!key) return luaL_error(L, "%s", luaL_typename(L, 2));
    auto it = m->byName.find(std::string(key, n));
    if (it == m->byName.end()) return luaL_error(L, "%s", key);
    // The default is returned but not stored in the message. For table fields each read gives a
    // new table, so what a script writes into it does not reach the message.
    PushFieldDefault(L, *env, lua_upvalueindex(1), it->second);
    return 1;
}

// Leaves exactly one value on the stack, the metatable for m, which is created on first use and
// then taken from the registry cache.
void PushMeta(lua_State* L, int envIdx, Message* m) {
    // A relative index would shift with the pushes below, so it is made absolute: with five values
    // on the stack, -1 becomes 5. Registry and upvalue indexes are at or below LUA_REGISTRYINDEX
    // and stay as they are.
    if (envIdx < 0 && envIdx > LUA_REGISTRYINDEX) envIdx = lua_gettop(L) + envIdx + 1;
    lua_getfield(L, LUA_REGISTRYINDEX, kMetaCache);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kMetaCache);
    }
    // The key is the Message's address, not its name, so messages of the same name in two
    // environments get separate metatables, each bound to its own Env.
    lua_pushlightuserdata(L, m);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        // Drops the cache table from under the metatable, so just the result remains.
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, envIdx);
    lua_pushlightuserdata(L, m);
    lua_pushcclosure(L, DefaultIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, m);
    lua_pushvalue(L, -2);
    // At this point the stack holds cache, metatable, key and metatable copy, which puts the cache
    // at -4.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// --- decode ---------------------------------------------------------------------------------

class Decoder {
  public:
    // envIdx is where the environment userdata sits on the Lua stack. It must stay valid during
    // the whole decode, because PushMeta reads it at each nesting level; the callers pass argument
    // 1.
    Decoder(lua_State* L, Env& env, int envIdx) : L(L), env(env), envIdx(envIdx) {}

    // Decodes into the table on the top of the stack. False for malformed bytes.
    bool Message(struct Message* m, Reader r, int depth) {
        // Room is reserved at each level for the table, key, value and what PushMeta needs. A
        // false result may leave extra values on the stack, so callers return to Lua instead of
        // continuing with it.
        if (depth > wire::kMaxDepth || !lua_checkstack(L, 8)) return false;
        const int tidx = lua_gettop(L);
        while (!r.AtEnd()) {
            std::uint64_t tag = 0;
            if (!r.Varint(tag)) return false;
            const int w = static_cast<int>(tag & 7);
            const auto number = static_cast<std::uint32_t>(tag >> 3);
            if (w == wire::kGroupStart || w == wire::kGroupEnd) return false;
            // Numbers beyond the int32 range cannot be declared, so they are treated as unknown
            // and not cast to a negative number.
            auto it = number <= 0x7fffffff ? m->byNumber.find(static_cast<std::int32_t>(number))
                                           : m->byNumber.end();
            Field* f = it == m->byNumber.end() ? nullptr : it->second;
            // Unknown fields and fields whose type is not registered are skipped, so data from a
            // newer schema still decodes. Past this check Value can follow message and enumType
            // without testing them.
            if (!f || !env.Resolve(f) || f->ptype == tGroup) {
                if (!r.Skip(w, number)) return false;
                continue;
            }
            const int expected = WireOf(f->ptype);
            // A length-delimited block for a repeated scalar is packed data and is accepted
            // whether or not the field is declared packed. Strings, bytes and messages are
            // excluded, as length-delimited is their normal form. For an int32 field, length 3
            // with bytes 1 2 3 appends three elements.
            if (f->Repeated() && w == wire::kBytes && expected != wire::kBytes) {
                std::uint64_t len = 0;
                if (!r.Varint(len) || len > r.Left()) return false;
                Reader sub{r.p, r.p + len};
                // The outer cursor moves past the block first; the elements are then read from
                // sub, so a broken element cannot read into the next field.
                r.p += len;
                Array(tidx, f);
                while (!sub.AtEnd()) {
                    if (!Value(f, sub, depth)) return false;
                    Append(f);
                }
                lua_pop(L, 1);
                continue;
            }
            if (w != expected) {  // the wrong wire type: pass over the value
                if (!r.Skip(w, number)) return false;
                continue;
            }
            // Unpacked elements come one per tag and are also accepted for a field declared
            // packed, so both forms can be mixed in one message.
            if (f->Repeated()) {
                Array(tidx, f);
                if (!Value(f, r, depth)) return false;
                Append(f);
                lua_pop(L, 1);
                continue;
            }
            // The key goes on before the value because lua_rawset expects that order. A singular
            // field that occurs twice keeps its last value; sub-messages are replaced and not
            // merged.
            lua_pushlstring(L, f->name.data(), f->name.size());
            if (!Value(f, r, depth)) return false;
            if (lua_isnil(L, -1))
                lua_pop(L, 2);  // an enum number it does not know: the default shows through
            else
                lua_rawset(L, tidx);
        }
        return true;
    }

  private:
    lua_State* L;
    Env& env;
    int envIdx;

    // Leaves the field's array on top of the stack, creating and storing it the first time, so
    // that elements spread over the message land in one table.
    void Array(int tidx, Field* f) {
        lua_pushlstring(L, f->name.data(), f->name.size());
        // The raw access matters: an ordinary read would run DefaultIndex and return an empty
        // table that is not attached to the message.
        lua_rawget(L, tidx);
        if (lua_istable(L, -1)) return;
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, f->name.data(), f->name.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, tidx);
    }
    // Expects the array below the value and pops the value. A nil, which is an enum number without
    // a name, is dropped so that the array keeps no holes.
    void Append(Field*) {
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }

    // Pushes exactly one value when it succeeds. The first switch reads raw bits by wire type, the
    // second interprets them by declared type. The field must have been resolved.
    bool Value(Field* f, Reader& r, int depth) {
        std::uint64_t v = 0;
        std::uint32_t v32 = 0;
        switch (WireOf(f->ptype)) {
            case wire::kBit32:
                if (!r.Fixed32(v32)) return false;
                v = v32;
                break;
            case wire::kBit64:
                if (!r.Fixed64(v)) return false;
                break;
            case wire::kBytes: {
                std::uint64_t len = 0;
                if (!r.Varint(len) || len > r.Left()) return false;
                Reader sub{r.p, r.p + len};
                r.p += len;
                if (f->ptype != tMessage) {
                    // Strings and bytes are copied out with their length, so embedded zeros
                    // survive; no check for valid text is made.
                    lua_pushlstring(L, reinterpret_cast<const char*>(sub.p), sub.Left());
                    return true;
                }
                lua_newtable(L);
                PushMeta(L, envIdx, f->message);
                lua_setmetatable(L, -2);
                // The new table is on top of the stack, where Message expects its target, and it
                // is still there afterwards as the value being returned.
                return Message(f->message, sub, depth + 1);
            }
            default:
                if (!r.Varint(v)) return false;
                break;
        }
        switch (f->ptype) {
            case tInt32:
                // Keeps the low 32 bits, so a negative number sent as a ten-byte varint comes out
                // right.
                lua_pushnumber(L, static_cast<std::int32_t>(v));
                break;
            case tSInt32:
                // Zigzag stores small negatives as small numbers: 1 on the wire is -1, and 2 is 1.
                lua_pushnumber(L, wire::UnZigZag32(static_cast<std::uint32_t>(v)));
                break;
            case tInt64:
                // A Lua number is a double here, so 64-bit integers beyond 2^53 lose their low
                // digits.
                lua_pushnumber(L, static_cast<double>(static_cast<std::int64_t>(v)));
                break;
            case tSInt64:
                lua_pushnumber(L, static_cast<double>(wire::UnZigZag64(v)));
                break;
            case tUInt32:
                lua_pushnumber(L, static_cast<std::uint32_t>(v));
                break;
            case tUInt64:
                lua_pushnumber(L, static_cast<double>(v));
                break;
            case tBool:
                lua_pushboolean(L, v != 0);
                break;
            case tDouble:
                lua_pushnumber(L, wire::BitsDouble(v));
                break;
            case tFloat:
                lua_pushnumber(L, wire::BitsFloat(v32));
                break;
            case tFixed64:
            case tSFixed64:
                PushFixed64(L, v);
                break;
            case tFixed32:
            case tSFixed32:
                lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<std::uintptr_t>(v32)));
                break;
            case tEnum: {
                // Enums reach Lua as names. The nil for an unknown number is a signal to the
                // callers, which drop it.
                const std::string* name = f->enumType->NameOf(static_cast<std::int32_t>(v));
                if (name)
                    lua_pushlstring(L, name->data(), name->size());
                else
                    lua_pushnil(L);
                break;
            }
            default:
                lua_pushnil(L);
                break;
        }
        return true;
    }
};

// An unknown type or malformed data is reported as false plus a message and not raised, unlike
// wrong argument types, which do raise.
int Decode(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    Message* m = env->FindMessage(luaL_checkstring(L, 2));
    if (!m) {
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "Proto not found");
        return 2;
    }
    const char* d;
    std::size_t n;
    // Accepts a pointer and a length, the pair _buffer returns, as an alternative to a string. The
    // caller has to keep that memory alive for the duration of the call.
    if (lua_type(L, 3) == LUA_TLIGHTUSERDATA) {
        d = static_cast<const char*>(lua_touserdata(L, 3));
        const lua_Integer len = luaL_checkinteger(L, 4);
        if (!d || len < 0) luaL_argerror(L, 3, "bad pointer");
        n = static_cast<std::size_t>(len);
    } else {
        d = luaL_checklstring(L, 3, &n);
    }
    lua_newtable(L);
    PushMeta(L, 1, m);
    lua_setmetatable(L, -2);
    Decoder dec(L, *env, 1);
    const auto* p = reinterpret_cast<const std::uint8_t*>(d);
    if (!dec.Message(m, Reader{p, p + n}, 0)) {
        env->lastError = "decode context error";
        // The partly filled table is still on the stack below, but returning 2 hands over just the
        // two values on top.
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "decode context error");
        return 2;
    }
    return 1;
}

// --- encode ---------------------------------------------------------------------------------

class Encoder {
  public:
    // Collects the encoded bytes in out. Use a new one per message, since out is not cleared
    // between calls. Bad input raises a Lua error instead of giving a result.
    Encoder(lua_State* L, Env& env) : L(L), env(env) {}
    std::string out;
    bool enumIds = false;  // pattern packing gives enums as ids

    // Walks the table and not the field list, so fields are written in the order lua_next gives
    // them, which is not by number. idx must be an absolute index because the stack grows during
    // the loop.
    void Message(struct Message* m, int idx, int depth) {
        if (depth > wire::kMaxDepth) luaL_error(L, "message nested too deep");
        luaL_checkstack(L, 8, "message nested too deep");
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            const int v = lua_gettop(L);
            // Checked before lua_tostring, which would convert a numeric key in place and so
            // confuse the following lua_next.
            if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "%s", luaL_typename(L, -2));
            const char* key = lua_tostring(L, -2);
            auto it = m->byName.find(key);
            if (it == m->byName.end()) luaL_error(L, "%s", key);
            Field* f = it->second;
            if (!env.Resolve(f)) luaL_error(L, "%s", f->typeName.c_str());
            if (f->Repeated()) {
                if (!lua_istable(L, v)) luaL_error(L, "%s", key);
                // Packed arrays get one tag and one length around the bare elements. The length is
                // not known until they are written, hence BeginLength and EndLength around the
                // loop. An empty array still writes its tag with an empty body.
                if (f->packed) {
                    wire::PutTag(out, static_cast<std::uint32_t>(f->number), wire::kBytes);
                    const std::size_t body = wire::BeginLength(out);
                    for (int i = 1;; ++i) {
                        lua_rawgeti(L, v, i);
                        // The first nil ends the array, so elements behind a hole are not written.
                        // The nil stays on the stack and is popped after the loop.
                        if (lua_isnil(L, -1)) break;
                        Value(f, lua_gettop(L), false, depth);
                        lua_pop(L, 1);
                    }
                    lua_pop(L, 1);
                    wire::EndLength(out, body);
                } else {
                    for (int i = 1;; ++i) {
                        lua_rawgeti(L, v, i);
                        if (lua_isnil(L, -1)) break;
                        Value(f, lua_gettop(L), true, depth);
                        lua_pop(L, 1);
                    }
                    lua_pop(L, 1);
                }
            } else if (f->label == 2 || !IsDefault(f, v)) {
                // Singular fields equal to their default are left out, since a reader fills in the
                // same value; required fields are written regardless.
                Value(f, v, true, depth);
            }
            // Pops the value and leaves the key, which lua_next needs to continue.
            lua_pop(L, 1);
        }
    }

  private:
    lua_State* L;
    Env& env;

    // Tells whether a reader would get the same value if the field were left out. Fixed-width
    // integers and messages fall to the last case and count as different, so they are written
    // whenever present.
    bool IsDefault(Field* f, int v) {
        const std::string& d = f->defaultValue;
        switch (CodeOf(f->ptype)) {
            case kInt:
            case kInt64:
            case kUInt:
                return lua_type(L, v) == LUA_TNUMBER &&
                       lua_tonumber(L, v) ==
                           static_cast<double>(static_cast<std::int64_t>(ParseDefaultInt(d)));
            case kReal:
                return lua_type(L, v) == LUA_TNUMBER &&
                       lua_tonumber(L, v) == (d.empty() ? 0.0 : std::strtod(d.c_str(), nullptr));
            case kBool:
                return lua_toboolean(L, v) == (d == "true");
            case kString:
            case kBytes: {
                if (lua_type(L, v) != LUA_TSTRING) return false;
                std::size_t n;
                const char* s = lua_tolstring(L, v, &n);
                return std::string_view(s, n) == d;
            }
            case kEnum: {
                // With enumIds set, a numeric value is compared with the id of the default name.
                // If that name is unknown, the value counts as not default and is written.
                if (enumIds && lua_type(L, v) == LUA_TNUMBER && f->enumType) {
                    std::int32_t id = 0;
                    const std::string want = f->hasDefault ? d
                                             : f->enumType->values.empty()
                                                 ? std::string()
                                                 : f->enumType->values.front().first;
                    return f->enumType->IdOf(want, id) && id == lua_tointeger(L, v);
                }
                if (lua_type(L, v) != LUA_TSTRING) return false;
                // Picks the same name PushFieldDefault would push, the explicit default or else
                // the first value, so an omitted enum reads back unchanged.
                const std::string want = f->hasDefault ? d
                                         : f->enumType && !f->enumType->values.empty()
                                             ? f->enumType->values.front().first
                                             : std::string();
                return want == lua_tostring(L, v);
            }
            default:
                return false;
        }
    }

    // lua_isnumber also accepts numeric strings, so "12" is encoded as 12. Anything else raises an
    // error that names the field.
    double Number(int v, Field* f) {
        if (!lua_isnumber(L, v))
            luaL_error(L, "bad value for field '%s' (number expected, got %s)", f->name.c_str(),
                       luaL_typename(L, v));
        return lua_tonumber(L, v);
    }

    // Writes one value, with its tag unless it is an element of a packed array. The field must be
    // resolved, and v must be an absolute index.
    void Value(Field* f, int v, bool tagged, int depth) {
        const auto number = static_cast<std::uint32_t>(f->number);
        const int w = WireOf(f->ptype);
        if (tagged) wire::PutTag(out, number, w);
        switch (f->ptype) {
            case tMessage: {
                if (!lua_istable(L, v)) luaL_error(L, "%s", f->name.c_str());
                const std::size_t body = wire::BeginLength(out);
                Message(f->message, v, depth + 1);
                wire::EndLength(out, body);
                return;
            }
            case tString:
            case tBytes: {
                // Numbers are allowed in string fields. The conversion changes the value slot on
                // the stack but not the key, so the surrounding lua_next is unaffected.
                if (lua_type(L, v) != LUA_TSTRING && lua_type(L, v) != LUA_TNUMBER)
                    luaL_error(L, "bad value for field '%s' (string expected, got %s)",
                               f->name.c_str(), luaL_typename(L, v));
                std::size_t n;
                const char* s = lua_tolstring(L, v, &n);
                wire::PutVarint(out, n);
                out.append(s, n);
                return;
            }
            case tEnum: {
                std::int32_t id = 0;
                if (enumIds && lua_type(L, v) == LUA_TNUMBER) {
                    wire::PutVarint(out, static_cast<std::uint32_t>(lua_tointeger(L, v)));
                    return;
                }
                // Works on a copy because lua_tostring would turn a number into a string in place,
                // and the error text needs the original type.
                lua_pushvalue(L, v);
                const char* name = lua_tostring(L, -1);
                if (!name || !f->enumType->IdOf(name, id))
                    luaL_error(L, "Write string error : %s", name ? name : luaL_typename(L, v));
                lua_pop(L, 1);
                wire::PutVarint(out, static_cast<std::uint32_t>(id));
                return;
            }
            case tBool:
                // 0 and 1 are complete one-byte varints, so the byte can be added directly. Lua's
                // truth rule applies: the number 0 counts as true.
                out.push_back(lua_toboolean(L, v) ? 1 : 0);
                return;
            case tDouble:
                wire::PutFixed64(out, wire::DoubleBits(Number(v, f)));
                return;
            case tFloat:
                wire::PutFixed32(out, wire::FloatBits(static_cast<float>(Number(v, f))));
                return;
            case tFixed32:
            case tSFixed32:
                if (lua_type(L, v) != LUA_TLIGHTUSERDATA)
                    luaL_error(L, "Need a lightuserdata for int32");
                wire::PutFixed32(out, static_cast<std::uint32_t>(
                                          reinterpret_cast<std::uintptr_t>(lua_touserdata(L, v))));
                return;
            case tFixed64:
            case tSFixed64: {
                std::uint64_t x = 0;
                if (lua_type(L, v) == LUA_TLIGHTUSERDATA) {
                    // A pointer value is accepted for 64-bit fields as well and widened to 64
                    // bits; decoding gives the string form.
                    x = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, v));
                } else if (lua_type(L, v) == LUA_TSTRING) {
                    std::size_t n;
                    const char* s = lua_tolstring(L, v, &n);
                    if (n != 8) luaL_error(L, "Need an 8 length string for int64");
                    // Host byte order, the reverse of PushFixed64, so a decoded value can be
                    // written back unchanged.
                    std::memcpy(&x, s, 8);
                } else {
                    luaL_error(L, "Need an int64 type");
                }
                wire::PutFixed64(out, x);
                return;
            }
            default:
                break;
        }
        const double d = Number(v, f);
        // The limits are -2^63 and 2^64, covering signed and unsigned 64-bit values. The test is
        // written as a negation so that NaN, which fails both comparisons, is rejected too.
        if (!(d >= -9223372036854775808.0 && d < 18446744073709551616.0))
            luaL_error(L, "bad value for field '%s' (out of range)", f->name.c_str());
        switch (f->ptype) {
            case tInt32:
                // Sign-extended to 64 bits before writing, as protobuf does for int32: -1 takes
                // ten bytes. Fractions are cut off, so 3.7 is written as 3.
                wire::PutVarint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(
                                         static_cast<std::int32_t>(static_cast<std::int64_t>(d)))));
                return;
            case tSInt32:
                wire::PutVarint(
                    out, wire::ZigZag32(static_cast<std::int32_t>(static_cast<std::int64_t>(d))));
                return;
            case tInt64:
                wire::PutVarint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(d)));
                return;
            case tSInt64:
                wire::PutVarint(out, wire::ZigZag64(static_cast<std::int64_t>(d)));
                return;
            default: {  // uint32, uint64
                // Unsigned fields refuse negative numbers outright instead of wrapping them to
                // large ones.
                if (d < 0) luaL_error(L, "negative number : %f passed to unsigned field", d);
                const auto u = d >= 9223372036854775808.0
                                   ? static_cast<std::uint64_t>(d)
                                   : static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
                // A uint32 keeps the low 32 bits of a larger number, so 4294967297 is written as
                // 1.
                wire::PutVarint(out, f->ptype == tUInt32 ? static_cast<std::uint32_t>(u) : u);
                return;
            }
        }
    }
};

int Encode(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    const char* type = luaL_checkstring(L, 2);
    Message* m = env->FindMessage(type);
    if (!m) luaL_error(L, "userdata 1 is nil");
    luaL_checktype(L, 3, LUA_TTABLE);
    Encoder e(L, *env);
    // The optional fourth argument allows numbers for enum fields, which are otherwise looked up
    // by name.
    e.enumIds = lua_toboolean(L, 4);
    // The argument index 3 is absolute, as Message requires. Problems in the table raise a Lua
    // error from inside this call.
    e.Message(m, 3, 0);
    lua_pushlstring(L, e.out.data(), e.out.size());
    return 1;
}

// _default(env, type, t): gives t and its nested message tables the default metatables.
void SetDefaults(lua_State* L, Env& env, Message* m, int t, int depth) {
    // Going too deep ends quietly here. This also stops the recursion on a table that contains
    // itself.
    if (depth > wire::kMaxDepth) return;
    luaL_checkstack(L, 6, "message nested too deep");
    // Index 1 is the environment argument of _default, so this function works only from a C
    // function that receives the environment first.
    PushMeta(L, 1, m);
    lua_setmetatable(L, t);
    for (auto& f : m->fields) {
        if (f->ptype != tMessage || !env.Resolve(f.get())) continue;
        lua_pushlstring(L, f->name.data(), f->name.size());
        // Raw, because t now has DefaultIndex. An ordinary read would create a default message for
        // each absent field and descend into that, too.
        lua_rawget(L, t);
        if (lua_istable(L, -1)) {
            const int sub = lua_gettop(L);
            if (f->Repeated()) {
                for (int i = 1;; ++i) {
                    lua_rawgeti(L, sub, i);
                    // The array ends at the first element that is not a table, so elements behind
                    // it get no metatable.
                    if (!lua_istable(L, -1)) {
                        lua_pop(L, 1);
                        break;
                    }
                    SetDefaults(L, env, f->message, lua_gettop(L), depth + 1);
                    lua_pop(L, 1);
                }
            } else {
                SetDefaults(L, env, f->message, sub, depth + 1);
            }
        }
        lua_pop(L, 1);
    }
}

int Default(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    Message* m = env->FindMessage(luaL_checkstring(L, 2));
    if (!m) luaL_error(L, "userdata 1 is nil");
    luaL_checktype(L, 3, LUA_TTABLE);
    SetDefaults(L, *env, m, 3, 0);
    // Cuts the stack back to the arguments, which leaves t on top: the caller gets its own table
    // back, not a copy.
    lua_settop(L, 3);
    return 1;
}

// _unpack(env, type, names, data): the named fields' values (absent ones as defaults); enums as
// ids, sub-messages as their encoded bytes.
int PatternUnpack(lua_State* L) {
    Env* env = CheckEnv(L, 1);
    Message* m = env->FindMessage(luaL_checkstring(L, 2));
    if (!m) luaL_error(L, "create patten %s failed", lua_tostring(L, 2));
    luaL_checktype(L, 3, LUA_TTABLE);
    std::size_t n;
    const char* d = luaL_checklstring(L, 4, &n);
    const auto* p = reinterpret_cast<const std::uint8_t*>(d);
    // Decode normally, then read the fields out of the table.
    lua_newtable(L);
    // The table gets no metatable, so a field missing from the data can be recognised as nil
    // below.
    const int t = lua_gettop(L);
    Decoder dec(L, *env, 1);
    // Malformed data gives no results at all, and lastError is not set here.
    if (!dec.Message(m, Reader{p, p + n}, 0)) return 0;
    const int count = static_cast<int>(lua_objlen(L, 3));
    // One result per requested name stays on the stack until the end, so the space depends on the
    // length of the names list.
    luaL_checkstack(L, count + 4, "too many fields");
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, 3, i);
        const char* key = lua_tostring(L, -1);
        auto it = key ? m->byName.find(key) : m->byName.end();
        if (it == m->byName.end()) luaL_error(L, "create patten %s failed", lua_tostring(L, 2));
        Field* f = it->second;
        // Replaces the name on top of the stack with the field's value, which keeps the results in
        // the order of the names.
        lua_rawget(L, t);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            PushFieldDefault(L, *env, 1, f);
            if (f->ptype == tMessage && !f->Repeated()) {
                // The default table is swapped for an empty string, which is the encoding of an
                // empty message. An absent repeated field keeps its empty table.
                lua_pop(L, 1);
                lua_pushliteral(L, "");
            }
        } else if (f->ptype == tMessage) {
            // The sub-message's own bytes.
            if (f->Repeated()) {
                const int arr = lua_gettop(L);
                // The encoded elements go into a new array, which takes the place of the decoded
                // one when that is removed below.
                lua_newtable(L);
                for (int k = 1;; ++k) {
                    lua_rawgeti(L, arr, k);
                    if (lua_isnil(L, -1)) {
                        lua_pop(L, 1);
                        break;
                    }
                    Encoder sub(L, *env);
                    // enumIds stays off here because the decoded sub-table holds enum names.
                    sub.Message(f->message, lua_gettop(L), 0);
                    lua_pop(L, 1);
                    lua_pushlstring(L, sub.out.data(), sub.out.size());
                    lua_rawseti(L, -2, k);
                }
                lua_remove(L, arr);
            } else {
                Encoder sub(L, *env);
                sub.Message(f->message, lua_gettop(L), 0);
                lua_pop(L, 1);
                lua_pushlstring(L, sub.out.data(), sub.out.size());
            }
        }
        if (f->ptype == tEnum) {  // ids, not names
            // Needed for a repeated field absent from the data, which neither the decoder nor
            // PushFieldDefault has resolved.
            env->Resolve(f);
            // Swaps a name for its id in the given stack slot; values that are not a known name
            // stay as they are. Defaults pass through here as well, so an absent enum also comes
            // back as an id. idx must be absolute, since the id is pushed before it is moved.
            auto toId = [&](int idx) {
                std::int32_t id = 0;
                const char* name = lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : nullptr;
                if (name && f->enumType && f->enumType->IdOf(name, id)) {
                    lua_pushinteger(L, id);
                    lua_replace(L, idx);
                }
            };
            if (f->Repeated()) {
                const int arr = lua_gettop(L);
                for (int k = 1;; ++k) {
                    lua_rawgeti(L, arr, k);
                    if (lua_isnil(L, -1)) {
                        lua_pop(L, 1);
                        break;
                    }
                    toId(lua_gettop(L));
                    lua_rawseti(L, arr, k);
                }
            } else {
                toId(lua_gettop(L));
            }
        }
    }
    return count;
}

// _buffer(s): a pointer to the string's bytes and their count, for encode callbacks.
int BufferOf(lua_State* L) {
    std::size_t n;
    const char* s = luaL_checklstring(L, 1, &n);
    // The pointer refers to Lua's own copy of the string and is good only while the script keeps
    // that string referenced. The pair fits arguments 3 and 4 of _decode.
    lua_pushlightuserdata(L, const_cast<char*>(s));
    lua_pushinteger(L, static_cast<lua_Integer>(n));
    return 2;
}

int Gc(lua_State* L) {
    // Called for its check alone: a value that is not a live environment raises an error.
    CheckEnv(L, 1);
    // The script receives a one-byte userdata without a metatable as a placeholder. The
    // environment itself stays usable for as long as it is referenced.
    lua_newuserdata(L, 1);  // the environment is freed by its own collector
    return 1;
}

}  // namespace

int OpenPbc(lua_State* L) {
    static const luaL_Reg fns[] = {{"_env_new", EnvNew},
                                   {"_env_register", EnvRegister},
                                   {"_env_type", EnvType},
                                   {"_env_enum_id", EnvEnumId},
                                   {"_last_error", LastError},
                                   {"_decode", Decode},
                                   {"_encode", Encode},
                                   {"_default", Default},
                                   {"_unpack", PatternUnpack},
                                   {"_buffer", BufferOf},
                                   {"_gc", Gc},
                                   {nullptr, nullptr}};
    lua_newtable(L);
    // With a null library name the functions go into the table on top of the stack and no global
    // is created.
    luaL_register(L, nullptr, fns);
    // The global `protobuf`, holding this module as `c`.
    lua_getglobal(L, "protobuf");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // A copy is assigned to the global, so the table stays on the stack for the field set
        // below. A table that already exists under that name is reused and keeps its contents.
        lua_pushvalue(L, -1);
        lua_setglobal(L, "protobuf");
    }
    // The module lies just under the protobuf table, so -2 refers to it. After the final pop the
    // module is on top again and becomes the return value.
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "c");
    lua_pop(L, 1);
    return 1;
}

}  // namespace corvanta::platform::lua::modules
