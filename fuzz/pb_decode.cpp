// Outside bytes through "pb": decoded as messages of a schema with every field kind (under the
// option combinations a game may set), unpacked positionally, and loaded as descriptor sets.
// Beyond "no crash": pb reads whatever libprotobuf reads without setting fields aside; a decoded
// message encodes again, into bytes libprotobuf parses as the same type; pb.load answers (true or
// false with a position) and never raises; whatever a loaded set defines can be walked, decoded
// into and encoded.
#include <cstddef>
#include <cstdint>

#include "LuaModuleFuzz.h"
#include "ProtoText.h"

namespace {

// The proto2 side of the judged schema. All contains itself through child, so input can nest
// messages as deep as its bytes allow, and Item has a required field that input may leave out. The
// script in kChunk refers to game.All and game.Item by name, in its type list and in a hook, so a
// rename here has to be made there as well.
const char* const kGameProto = R"(
syntax = "proto2";
package game;
enum Color { RED = 0; GREEN = 1; BLUE = 2; }
message Item { optional int32 id = 1; optional string name = 2; required int64 uid = 3; }
message All {
  optional double d = 1; optional float f = 2; optional int64 i64 = 3; optional uint64 u64 = 4;
  optional int32 i32 = 5; optional fixed64 fx64 = 6; optional fixed32 fx32 = 7;
  optional bool b = 8; optional string s = 9; optional Item item = 11; optional bytes by = 12;
  optional uint32 u32 = 13; optional Color c = 14; optional sfixed32 sf32 = 15;
  optional sfixed64 sf64 = 16; optional sint32 si32 = 17; optional sint64 si64 = 18;
  repeated int32 ri = 20; repeated sint64 rp = 21 [packed = true]; repeated Item items = 22;
  repeated string rs = 23; optional int32 def = 24 [default = 42];
  optional string defs = 25 [default = "hi"]; repeated Color rc = 26; repeated double rd = 27;
  oneof choice { int32 oa = 30; string ob = 31; Item oc = 35; }
  map<string, int32> counts = 32; map<int32, Item> byid = 33; map<uint64, Color> tint = 36;
  optional All child = 34;
  extensions 100 to 200;
}
extend All { optional int32 ext = 100; repeated fixed32 rext = 101; }
)";

// proto3 strings must be UTF-8 for libprotobuf but not for pb, so the judged schema uses bytes.
const char* const kThreeProto = R"(
syntax = "proto3";
package three;
enum Kind { NONE = 0; SHIP = 1; }
message Sub { int32 v = 1; bytes note = 2; }
message M {
  int32 n = 1; bytes s = 2; Kind k = 3; repeated uint32 packed = 4; Sub sub = 5;
  optional int32 maybe = 6; bool flag = 7; repeated bytes names = 8; repeated Sub subs = 9;
  map<int64, Sub> byid = 10; repeated sint64 big = 11; repeated Kind kinds = 12;
  oneof pick { uint64 id = 13; Sub other = 14; }
  M next = 15;
}
)";

// The chunk sets up pb once and returns the function that handles an input. There a % 4 picks the
// action and the quotient the type: a = 9 gives action 1, the slice, and type 3, three.M.
// options() reads b as mixed-radix digits, one per choice group, so 2*3*4*2*2*2 = 192 combinations
// exist and b = 192 equals b = 0. Only action 0 passes whole, so only there is a refusal held
// against libprotobuf. load() works in a fresh pb state and puts the previous one back before it
// returns or reports, or later inputs would lose the schema.
const char* const kChunk = R"(
local schema, judge = ...
local pb = require "pb"
assert(pb.load(schema))
local types = { "game.All", "game.Item", "three.M", "three.Sub" }
local choices = {
  { "enum_as_name", "enum_as_value" },
  { "int64_as_number", "int64_as_string", "int64_as_hexstring" },
  { "auto_default_values", "no_default_values", "use_default_values", "use_default_metatable" },
  { "no_decode_default_array", "decode_default_array" },
  { "no_decode_default_message", "decode_default_message" },
  { "disable_hooks", "enable_hooks" },
}
-- Hooks that run script code in the middle of a decode.
pb.hook("game.Item", function(t) t.seen = true end)
pb.hook("three.Kind", function(v) return v end)

local function options(bits)
  for _, c in ipairs(choices) do
    pb.option(c[bits % #c + 1])
    bits = math.floor(bits / #c)
  end
end

local function decode(name, data, whole)
  local ok, t = pcall(pb.decode, name, data)
  if not ok then
    if whole and judge(name, data, true) then
      fuzz_fail("pb refuses a " .. name .. " libprotobuf reads: " .. tostring(t))
    end
    return
  end
  local ok2, out = pcall(pb.encode, name, t)
  if not ok2 then fuzz_fail("a decoded " .. name .. " does not encode: " .. tostring(out)) end
  if not judge(name, out) then
    fuzz_fail("libprotobuf cannot parse the " .. name .. " pb encoded: " .. pb.tohex(out))
  end
end

-- A descriptor set from outside, in a state of its own.
local function load(data)
  local previous = pb.state(nil)
  local ok, loaded, pos = pcall(pb.load, data)
  if not ok then
    pb.state(previous)
    fuzz_fail("pb.load raised: " .. tostring(loaded))
  end
  if loaded then
    for name, _, kind in pb.types() do
      for fname in pb.fields(name) do pb.field(name, fname) end
      if kind ~= "enum" then
        pcall(pb.decode, name, data)
        pcall(pb.encode, name, {})
        pcall(pb.defaults, name)
      end
    end
  elseif type(pos) ~= "number" then
    pb.state(previous)
    fuzz_fail("a failed pb.load gives no position")
  end
  pb.state(previous)
end

return function(a, b, data)
  local action = a % 4
  local name = types[math.floor(a / 4) % #types + 1]
  if action == 3 then return load(data) end
  options(b)
  if action == 2 then return pcall(pb.unpack, name, data) end
  if action == 1 then
    -- Through a slice over the same bytes, as a script reading a stream does.
    local slice = require "pb.slice"
    local s = slice.new(data)
    local ok = pcall(s.enter, s)
    if ok then decode(name, s) end
    return
  end
  decode(name, data, true)
end
)";

// Builds the schema on first use and hands out the same object afterwards. It is held by pointer
// and never deleted, so no destructor runs for it at exit and references to it stay valid. Both
// files go into one ProtoText, which lets a single descriptor set serve the game and three
// packages.
corvanta::fuzz::ProtoText& Schema() {
    static corvanta::fuzz::ProtoText* schema = [] {
        auto* s = new corvanta::fuzz::ProtoText;
        s->Add("game.proto", kGameProto);
        s->Add("three.proto", kThreeProto);
        return s;
    }();
    return *schema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The set is made once, from the same object that is passed on for judging, so pb and
    // libprotobuf work from identical definitions. Building it from another source would turn
    // schema differences into false failures.
    static const std::string set = Schema().SetBytes();
    // Everything specific to pb is in the chunk: this call only supplies the schema in its two
    // forms, the script and the raw input.
    return corvanta::fuzz::RunProtoRound(Schema(), set, kChunk, data, size);
}
