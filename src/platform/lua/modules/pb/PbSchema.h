// The type database of the "pb" module: messages, enums and map entries loaded from serialized
// descriptor sets, with fully qualified names (".pkg.Msg").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

namespace corvanta::platform::lua::modules::pb {

// Field kinds, numbered as descriptor.proto numbers them.
enum Kind {
    kDouble = 1,
    kFloat,
    kInt64,
    kUInt64,
    kInt32,
    kFixed64,
    kFixed32,
    kBool,
    kString,
    kGroup,
    kMessage,
    kBytes,
    kUInt32,
    kEnum,
    kSFixed32,
    kSFixed64,
    kSInt32,
    kSInt64
};
const char* KindName(int kind);
int KindWire(int kind);
bool KindUnsigned(int kind);
// Scalars that may be packed (everything but strings, bytes, messages and groups).
bool KindPackable(int kind);

struct Type;

struct Field {
    std::string name;
    std::int32_t number = 0;
    int kind = 0;
    std::string typeName;  // qualified, for message and enum fields
    Type* type = nullptr;  // the type typeName names (perhaps not yet defined)
    bool hasDefault = false;
    std::string defaultValue;
    bool repeated = false;
    bool packed = false;
    int oneof = -1;           // index into the owner's oneof names, -1 when none
    int nameRef = LUA_NOREF;  // the interned name, for fast table stores
};

struct StrHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Type {
    std::string name;      // ".pkg.Msg"
    std::string basename;  // "Msg"
    bool defined = false;  // false for a name only referred to, or a type cleared
    bool isEnum = false;
    bool isMap = false;
    bool proto3 = false;
    std::vector<std::unique_ptr<Field>> fields;  // in load order (enum values for enums)
    std::vector<Field*> byNumberSorted;          // by number, for positional pack/unpack
    std::unordered_map<std::string, Field*, StrHash, std::equal_to<>> byName;
    std::unordered_map<std::int32_t, Field*> byNumber;
    std::vector<Field*> dense;  // byNumber for small numbers, the decode fast path
    std::vector<std::string> oneofs;
    int defaultsRef = LUA_NOREF;
    int hookRef = LUA_NOREF;
    int encHookRef = LUA_NOREF;

    Field* FindNumber(std::int32_t n) const {
        if (n >= 0 && static_cast<std::size_t>(n) < dense.size()) return dense[n];
        auto it = byNumber.find(n);
        return it == byNumber.end() ? nullptr : it->second;
    }
    Field* FindName(std::string_view n) const {
        auto it = byName.find(n);
        return it == byName.end() ? nullptr : it->second;
    }
    void Reindex();
};

enum class DefaultMode { Auto, None, Copy, Metatable };
enum class Int64Mode { Number, String, HexString };

struct Options {
    bool enumAsName = true;
    Int64Mode int64 = Int64Mode::Number;
    DefaultMode defaults = DefaultMode::Auto;
    bool hooks = false;
    bool encHooks = false;
    bool encodeDefaults = false;
    bool decodeDefaultArray = false;
    bool decodeDefaultMessage = false;
    bool encodeOrder = false;
};

struct State {
    std::unordered_map<std::string, std::unique_ptr<Type>, StrHash, std::equal_to<>> types;
    std::vector<Type*> order;
    Options opts;
    // Metatables given to decoded repeated and map tables (pb.defaults "*array" / "*map").
    int arrayMetaRef = LUA_NOREF;
    int mapMetaRef = LUA_NOREF;
    // Encodes and decodes running on this state. Their hooks run script code while the codec
    // holds pointers into the types, so the types may not change until they are done.
    int busy = 0;

    // The live type a script names ("Msg" or ".Msg"), or null.
    Type* Find(std::string_view name) const;
    Type* Intern(const std::string& qualified);
    // Parses a FileDescriptorSet and merges it; false with the 1-based offset where it stopped.
    bool Load(lua_State* L, const std::uint8_t* data, std::size_t size, std::size_t& pos);
    void ReleaseRefs(lua_State* L);
};

}  // namespace corvanta::platform::lua::modules::pb
