// Outside bytes through "sproto.core": decoded as every type of a schema (plain and 0-packed),
// dispatched by an RPC host, unpacked, and read as schema binaries. Beyond "no crash": a decoded
// value encodes again and decodes to an encoding of the same length; pack then unpack gives the
// input back, padded to whole words.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LuaModuleFuzz.h"

namespace {

// Data gathers the field forms that are easy to get wrong: lists of each basic type, numbers with
// fixed decimals, and the keyed lists people and dict. Its tags skip 11, so encoding also has to
// cross a gap. The type names are repeated in kChunk's list.
const char* const kSchema = R"(
  .Person {
    name 0 : string
    age 1 : integer
    marital 2 : boolean
    children 3 : *Person
    .Phone { number 0 : string  kind 1 : integer }
    phones 4 : *Phone
  }
  .Data {
    numbers 0 : *integer
    bools 1 : *boolean
    number 2 : integer
    bignumber 3 : integer
    double 4 : double
    doubles 5 : *double
    fpn 6 : integer(2)
    blob 7 : binary
    people 8 : *Person(name)
    dict 9 : *Pair()
    names 10 : *string
    fpns 12 : *integer(3)
  }
  .Pair { key 0 : string  value 1 : integer }
  .package { type 0 : integer  session 1 : integer  ud 2 : string }
  login 1 { request { user 0 : string } response { ok 0 : boolean  id 1 : integer } }
  ping 2 { response nil }
  tick 3 { request Data }
)";

// Action is a % 5 and type the quotient: a = 11 decodes a 0-packed Person.Phone. decode() compares
// lengths, not bytes, since Lua tables keep no order for keyed lists. For dispatch, a login
// request with session b goes first, so that a reply in the input can find a session waiting.
// words() pads to a multiple of 8: 13 bytes get (8 - 5) % 8 = 3 zeros, while 16 get none thanks to
// the outer remainder.
const char* const kChunk = R"(
local sproto = require "sproto"
local core = require "sproto.core"
local sp = sproto.new(...)
local types = { "Data", "Person", "Person.Phone", "Pair", "package", "login.request" }
local host = sp:host "package"
local request = host:attach(sp)

local function decode(name, data, packed)
  local ok, t = pcall(packed and sp.pdecode or sp.decode, sp, name, data)
  if not ok then return end
  local ok2, out = pcall(sp.encode, sp, name, t)
  if not ok2 then fuzz_fail("a decoded " .. name .. " does not encode: " .. tostring(out)) end
  local again = sp:encode(name, sp:decode(name, out))
  if #again ~= #out then fuzz_fail(name .. " does not keep its encoding through decode") end
end

-- A schema binary from outside.
local function schema(data)
  local cobj = core.newproto(data)
  if not cobj then return end
  for _, n in ipairs(types) do
    local st = core.querytype(cobj, n)
    if st then pcall(core.decode, st, data); core.default(st) end
  end
  for tag = 0, 4 do core.protocol(cobj, tag) end
  core.deleteproto(cobj)
end

local function words(data)
  local packed = core.pack(data)
  local back = core.unpack(packed)
  local padded = data .. string.rep("\0", (8 - #data % 8) % 8)
  if back ~= padded then fuzz_fail("pack and unpack do not give the input back") end
  pcall(core.unpack, data)
end

return function(a, b, data)
  local action = a % 5
  local name = types[math.floor(a / 5) % #types + 1]
  if action == 0 then return decode(name, data, false) end
  if action == 1 then return decode(name, data, true) end
  if action == 2 then
    request("login", { user = "u" }, b)  -- a session the dispatch may answer
    return pcall(host.dispatch, host, data)
  end
  if action == 3 then return schema(data) end
  words(data)
end
)";

// The schema binary, made once by the schema parser.
const std::string& SchemaBinary() {
    // The parser runs in a Lua state that lives only as long as this lambda.
    static const std::string* bin = [] {
        corvanta::fuzz::LuaModuleFuzz lua;
        lua_pushstring(lua.L(), kSchema);
        lua.Load("return (require 'sprotoparser').parse(...)", 1, 1);
        std::size_t n = 0;
        const char* b = lua_tolstring(lua.L(), -1, &n);
        // The text belongs to that Lua state, so it is copied before the state goes. The explicit
        // length keeps zero bytes inside the binary.
        return new std::string(b, n);
    }();
    return *bin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string& bin = SchemaBinary();
    // A new Lua state for each input, so pending sessions and loaded schemas never carry over and
    // a failure can be repeated from its input alone.
    corvanta::fuzz::LuaModuleFuzz lua;
    lua_pushlstring(lua.L(), bin.data(), bin.size());
    // The first two bytes are a and b, hence the size check above. An input of exactly two bytes
    // still runs, with an empty message.
    lua.Run(kChunk, 1, data[0], data[1], data + 2, size - 2);
    return 0;
}
