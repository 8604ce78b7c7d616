// Encoding Lua tables to protocol-buffer bytes and decoding bytes to tables, by the types of a
// pb State and its options.
#pragma once

#include <cstdint>
#include <string>

#include "platform/lua/modules/pb/PbSchema.h"

#include <vector>

namespace corvanta::platform::lua::modules::pb {

inline constexpr const char* kBufferMeta = "pb.Buffer";
inline constexpr const char* kSliceMeta = "pb.Slice";

// A pb.Buffer: bytes being appended to.
struct Buffer {
    std::string bytes;
};

// A pb.Slice: a stack of views into bytes it keeps alive (the string in the registry), each with
// a cursor. Offsets are 0-based into `data`.
struct Slice {
    struct View {
        std::size_t pos, start, end;
    };
    const char* data = nullptr;
    std::size_t size = 0;
    int ref = LUA_NOREF;
    bool raw = false;
    std::vector<View> levels;
};

// The bytes a "data" argument stands for (string, pb.Buffer or pb.Slice); false for another
// value.
bool DataArg(lua_State* L, int idx, const char*& data, std::size_t& size);
// As above, but raises "string/buffer/slice expected, got <type>".
void CheckData(lua_State* L, int idx, const char*& data, std::size_t& size);

// Integer input: a number or an integer string ("#", "+", "-" prefixes, decimal or 0x hex).
std::uint64_t CheckInteger(lua_State* L, int idx, const char* what);
bool ToInteger(lua_State* L, int idx, std::uint64_t& v);
// Pushes a 64-bit value by the int64 output mode.
void Push64(lua_State* L, std::uint64_t v, bool isUnsigned, Int64Mode mode);

// Appends the message at `idx` to `out`; `hook` runs the type's encode hook on the root.
void Encode(lua_State* L, State& s, Type* t, int idx, std::string& out, bool hook);
// Encodes value `vidx` as field `f` (pb.pack).
void EncodeField(lua_State* L, State& s, Field* f, int vidx, std::string& out);
// Decodes into the table at `tidx`; `fresh` when the table was just made (defaults are stored
// without looking). Leaves the decoded value on the stack (the table, or its hook's result).
void Decode(lua_State* L, State& s, Type* t, const std::uint8_t* data, std::size_t size, int tidx,
            bool fresh);
// Stores the defaults of a new table at `tidx` by the options.
void FillDefaults(lua_State* L, State& s, Type* t, int tidx);
// Pushes the default table of t (pb.defaults), making it on first use.
void PushDefaultsTable(lua_State* L, State& s, Type* t);
// Pushes the typed default of a scalar/enum field (nothing pushed, false, when it has none).
bool PushDefault(lua_State* L, State& s, const Field* f, bool proto3);

}  // namespace corvanta::platform::lua::modules::pb
