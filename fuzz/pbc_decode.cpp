// Outside bytes through "protobuf.c" and its wrapper: decoded as messages of a registered
// schema, expanded all the way down, unpacked through patterns, and registered as descriptor
// sets in an environment of their own. Beyond "no crash": pbc reads and expands whatever
// libprotobuf reads without setting fields aside, and a fully expanded message encodes again,
// into bytes libprotobuf parses as the same type.
#include <cstddef>
#include <cstdint>

#include "LuaModuleFuzz.h"
#include "ProtoText.h"

namespace {

// Kept apart from the town schema so that registering the set has to resolve an import between
// files. Kind has no zero value: in proto2 an unset field of this type reads as the first one
// listed, HOUSE.
const char* const kBaseProto = R"(
syntax = "proto2";
package town;
enum Kind { HOUSE = 1; FARM = 2; MILL = 3; }
message Pos { optional sint32 x = 1; optional sint32 y = 2; }
)";

// Building contains itself through parent and wings, so input can nest as deep as its bytes allow,
// which is what full expansion has to cope with. The fields name and level have defaults other
// than empty and zero. Field names used here are repeated in the unpack patterns of kChunk and
// have to change together with them.
const char* const kTownProto = R"(
syntax = "proto2";
package town;
import "base.proto";
message Building {
  required int32 id = 1; optional string name = 2 [default = "hut"]; optional Kind kind = 3;
  optional Pos pos = 4; repeated int32 levels = 5 [packed = true]; repeated Pos path = 6;
  optional double d = 7; optional float f = 8; optional bool b = 9; optional bytes raw = 10;
  optional fixed64 fx64 = 11; optional fixed32 fx32 = 12; optional int64 i64 = 13;
  optional uint64 u64 = 14; optional uint32 u32 = 15; optional sint64 s64 = 16;
  optional int32 level = 17 [default = 3]; repeated string tags = 18; repeated Kind kinds = 19;
  optional Building parent = 20; repeated Building wings = 21; optional sfixed32 sf32 = 22;
  optional sfixed64 sf64 = 23; repeated double rd = 24 [packed = true];
  map<string, Pos> marks = 25;
  extensions 100 to 110;
}
message Ext { extend Building { optional int32 owner = 100; } }
)";

// The returned function takes its action from a % 4 and its type from the quotient: a = 4 expands
// a town.Pos, while a = 5 with b = 3 unpacks with pattern 2, "town.Pos x y". In expand() the
// strict verdict is taken up front because decoding is lazy: it decides both whether a refused
// decode and whether a failed extract is a fault. Encoding is tried only after extract has
// succeeded. register() keeps guard in a local and returns it, so the environment cannot be
// collected while _env_type and _last_error still use it.
const char* const kChunk = R"(
local schema, judge = ...
require "protobuf"
local c = protobuf.c
protobuf.register(schema)
local types = { "town.Building", "town.Pos" }
local patterns = {
  "town.Building id name kind pos levels path d fx64 fx32 u64 tags",
  "town.Pos x y",
}

local function expand(name, data)
  local t, err = protobuf.decode(name, data)
  local strict = judge(name, data, true)
  if not t then
    if type(err) ~= "string" then fuzz_fail("a failed decode gives no text") end
    if strict then fuzz_fail("pbc refuses a " .. name .. " libprotobuf reads: " .. err) end
    return
  end
  -- Expansion of a lazy sub-message may fail on bytes the top level never looked at.
  local expanded, why = pcall(protobuf.extract, t)
  if not expanded then
    if strict then fuzz_fail("pbc cannot expand a " .. name .. " libprotobuf reads: " .. tostring(why)) end
    return
  end
  local ok, out = pcall(protobuf.encode, name, t)
  if not ok then fuzz_fail("an expanded " .. name .. " does not encode: " .. tostring(out)) end
  if not judge(name, out) then fuzz_fail("libprotobuf cannot parse the " .. name .. " pbc encoded") end
end

-- A descriptor set from outside, registered in an environment that is freed with its guard.
local function register(data)
  local env = c._env_new()
  local guard = c._gc(env)
  if pcall(c._env_register, env, data) then
    c._env_type(env, "town.Building")
    c._env_type(env, "google.protobuf.FileDescriptorSet", "file")
  end
  c._last_error(env)
  return guard
end

return function(a, b, data)
  local action = a % 4
  local name = types[math.floor(a / 4) % #types + 1]
  if action == 0 then return expand(name, data) end
  if action == 1 then return pcall(protobuf.unpack, patterns[b % #patterns + 1], data) end
  if action == 2 then return register(data) end
  -- The built-in descriptor schema reading outside bytes.
  local t = protobuf.decode("google.protobuf.FileDescriptorSet", data)
  if t then pcall(protobuf.extract, t) end
end
)";

corvanta::fuzz::ProtoText& Schema() {
    static corvanta::fuzz::ProtoText* schema = [] {
        auto* s = new corvanta::fuzz::ProtoText;
        // base.proto goes in before town.proto, which imports it and uses its Pos and Kind.
        s->Add("base.proto", kBaseProto);
        s->Add("town.proto", kTownProto);
        return s;
    }();
    return *schema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Serialized once and reused for every input. It comes from the same schema object that is
    // passed on for judging, so both sides share one set of definitions.
    static const std::string set = Schema().SetBytes();
    return corvanta::fuzz::RunProtoRound(Schema(), set, kChunk, data, size);
}
