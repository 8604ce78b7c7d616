/*
 * Runs Lua chunks from C++ against the modules sproto, sproto.core and sprotoparser. The fixture
 * loads helpers and one schema into Lua globals before each test, and the chunks use them, so they
 * depend on SetUp having run in the same Lua state. Encoded bytes are compared with hex strings
 * worked out by hand, while round trips, RPC exchanges and the freeing of schemas are checked by
 * Lua code that raises an error or returns a value. Eval hands a chunk's result to C++, and
 * ErrorOf hands over its error text.
 */
#include <string>

#include "LuaTestFixture.h"

namespace corvanta::platform::lua::test {
namespace {

class SprotoModuleTest : public LuaTest {
  protected:
    // The schema covers several wire shapes: fpn is an integer with two decimal places, people is
    // an array that decodes to a table keyed by name, and dict is a map from Pair's first field to
    // its second. The protocols differ in their answers: login has one with fields, ping declares
    // response nil, and tick declares none.
    void SetUp() override {
        // Helpers are globals because later chunks could not see this chunk's locals. In hex, the
        // extra parentheses drop gsub's second result, the match count, and sub(1, -2) cuts the
        // last space. eq raises at level 2, so the error names the caller's line.
        Eval(R"(
            sproto = require "sproto"
            core = require "sproto.core"
            function hex(s)
              return (s:gsub(".", function(c) return string.format("%02X ", c:byte()) end)):sub(1, -2)
            end
            function eq(a, b, what)
              if a ~= b then error((what or "") .. ": " .. tostring(a) .. " ~= " .. tostring(b), 2) end
            end
            sp = sproto.parse [[
              # people and their data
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
              }
              .Pair { key 0 : string  value 1 : integer }
              .package { type 0 : integer  session 1 : integer  ud 2 : string }
              login 1 { request { user 0 : string } response { ok 0 : boolean  id 1 : integer } }
              ping 2 { response nil }
              tick 3 { request Data }
            ]]
        )");
    }
};

// A message is a 16-bit field count, then 16-bit words, then the data parts, all little-endian. A
// word of 0 sends the value to the data part, another even word n holds the value n / 2 - 1, and
// an odd word n skips (n + 1) / 2 tags. So age 13 is (13 + 1) * 2 = 28 = 1C, and false is 02.
TEST_F(SprotoModuleTest, HandCheckedWireBytes) {
    // fpn 1.82 is scaled to 182 and stored as (182 + 1) * 2 = 366 = 016E, after the word 0B that
    // skips tags 0 to 5. Integer arrays begin with the element width: {1, 2, 3} takes 1 + 3 * 4 =
    // 13 = 0D bytes, whereas 2^33 needs 8 bytes and widens both elements, giving 1 + 2 * 8 = 17 =
    // 11. An empty array is still sent, with length 0.
    const struct {
        const char* code;
        const char* hex;
    } cases[] = {
        {"return hex(sp:encode('Person', {name = 'Alice', age = 13, marital = false}))",
         "03 00 00 00 1C 00 02 00 05 00 00 00 41 6C 69 63 65"},
        {"return hex(sp:encode('Data', {number = 100000, bignumber = -10000000000}))",
         "03 00 03 00 00 00 00 00 04 00 00 00 A0 86 01 00 08 00 00 00 00 1C F4 AB FD FF FF FF"},
        {"return hex(sp:encode('Data', {fpn = 1.82}))", "02 00 0B 00 6E 01"},
        {"return hex(sp:encode('Data', {numbers = {1, 2, 3}}))",
         "01 00 00 00 0D 00 00 00 04 01 00 00 00 02 00 00 00 03 00 00 00"},
        {"return hex(sp:encode('Data', {numbers = {1, 2^33}}))",
         "01 00 00 00 11 00 00 00 08 01 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00"},
        {"return hex(sp:encode('Data', {bools = {true, false}, numbers = {}}))",
         "02 00 00 00 00 00 00 00 00 00 02 00 00 00 01 00"},
        {"return "
         "hex(core.pack(core.unpack(core.pack('\\8\\0\\0\\0\\3\\0\\2\\0\\25\\0\\0\\0\\170\\1\\0\\0'"
         "))))",
         "51 08 03 02 31 19 AA 01"},
    };
    // In the pack case a mask byte comes before the non-zero bytes of an 8-byte word, with bit i
    // set for byte i. The first word has 08, 03 and 02 at positions 0, 4 and 6, so its mask is 1 +
    // 16 + 64 = 81 = 51 in hex.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.code).AsString(), c.hex) << c.code;
    // Full words are stored as a run: FF, the number of words less one, then the raw bytes. Thirty
    // bytes need four words, hence FF 03, and two zeros fill up the last word.
    std::string run = "FF 03";
    for (int i = 0; i < 30; ++i) run += " 8A";
    run += " 00 00";
    EXPECT_EQ(Eval("return hex(core.pack(string.rep('\\138', 30)))").AsString(), run);
    // Unpacking keeps the padding, so 30 bytes come back as 32. In the longer case below, the
    // first run takes 2 + 256 * 8 = 2050 bytes, so the second header stands at 2051, and its 2B is
    // 43, one less than 44 words.
    EXPECT_EQ(Eval("return #core.unpack(core.pack(string.rep('\\138', 30)))").AsNumber(), 32);
    // 300 full words make a run of 256 and one of 44.
    EXPECT_EQ(Eval("local p = core.pack(string.rep('\\1', 2400)) "
                   "return hex(p:sub(1, 2)) .. '|' .. hex(p:sub(2051, 2052)) .. '|' .. #p")
                  .AsString(),
              "FF FF|FF 2B|2404");
}

// people goes in as an array and comes out keyed by name, so ann and bob are looked up directly.
// The bytes appended to bin check that decode reports how much it consumed. wood = 0 must survive,
// since a zero on the wire differs from a missing field.
TEST_F(SprotoModuleTest, RoundTripsEveryKind) {
    // A failed eq shows its message in the comparison with the empty string. Decoding into a given
    // table adds fields and leaves the others: keep stays 1 beside the new age. For arrays,
    // default gives a table whose __array names the element type.
    EXPECT_EQ(ErrorOf(R"(
        local data = {
          numbers = {1, -2, 2^40}, bools = {true, false, true}, number = -5, bignumber = 2^52,
          double = 0.25, doubles = {1.5, -2}, fpn = -3.14, blob = "\0\1\255",
          people = {{name = "ann", age = 30, phones = {{number = "1", kind = 2}}},
                    {name = "bob", children = {{name = "kid"}}}},
          dict = {gold = 3, wood = 0}, names = {"a", "", "c"},
        }
        local bin = sp:encode("Data", data)
        local t, used = sp:decode("Data", bin .. "trailing")
        eq(used, #bin, "consumed")
        eq(#t.numbers, 3) eq(t.numbers[2], -2) eq(t.numbers[3], 2^40)
        eq(t.bools[2], false) eq(t.number, -5) eq(t.bignumber, 2^52) eq(t.double, 0.25)
        eq(t.doubles[2], -2) eq(t.fpn, -3.14) eq(t.blob, "\0\1\255")
        eq(t.people.ann.age, 30) eq(t.people.ann.phones[1].kind, 2)
        eq(t.people.bob.children[1].name, "kid")
        eq(t.dict.gold, 3) eq(t.dict.wood, 0) eq(table.concat(t.names, ","), "a,,c")
        -- packed forms decode the same
        eq(sp:pdecode("Data", sp:pencode("Data", data)).people.ann.name, "ann")
        -- numeric strings count as integers and floats are cut
        eq(sp:decode("Data", sp:encode("Data", {number = "12", bignumber = 1.7})).bignumber, 1)
        -- decoding into a given table
        local into = {keep = 1}
        sp:decode("Person", sp:encode("Person", {age = 2}), into)
        eq(into.keep, 1) eq(into.age, 2)
        -- defaults
        local d = sp:default("Data")
        eq(d.number, 0) eq(d.double, 0) eq(d.blob, "") eq(d.people.__array, "Person")
        eq(sp:default("Person").children.__array, "Person")
        eq(sp:default("login", "REQUEST").user, "") eq(sp:default("ping", "REQUEST"), nil)
        eq(select(2, pcall(sp.default, sp, "login", "BOTH")):match("Invalid type") ~= nil, true)
    )"),
              "");
}

// A request is a package header with the protocol's tag and the session, followed by the
// arguments. The client finds the response type by the session of the answer and forgets the
// session once it is answered, so a second r3() for session 8 fails with Unknown session.
TEST_F(SprotoModuleTest, RpcHostRequestsAndResponses) {
    // attach is called on the host that sends, because that host must remember session 7 to decode
    // the answer. For ping, resp is a userdata and not nil, so response nil still counts as an
    // answer and r3 exists, while tick, sent without a session, gets no responder.
    EXPECT_EQ(ErrorOf(R"(
        local server = sp:host "package"
        local client = sp:host "package"
        local request = client:attach(sp)
        local kind, name, args, respond = server:dispatch(request("login", {user = "u"}, 7))
        eq(kind, "REQUEST") eq(name, "login") eq(args.user, "u")
        local k2, session, result = client:dispatch(respond({ok = true, id = 9}))
        eq(k2, "RESPONSE") eq(session, 7) eq(result.ok, true) eq(result.id, 9)
        -- no session: no responder
        local _, _, _, none = server:dispatch(request("tick", {number = 1}))
        eq(none, nil)
        -- response nil: the confirm protocol answers with nothing
        local _, n3, a3, r3 = server:dispatch(request("ping", nil, 8))
        eq(n3, "ping") eq(a3, nil)
        local k4, s4, res4 = client:dispatch(r3())
        eq(k4, "RESPONSE") eq(s4, 8) eq(res4, nil)
        eq(select(2, pcall(client.dispatch, client, r3())):match("Unknown session") ~= nil, true)
        local tag, req, resp = core.protocol(sp.__cobj, "ping")
        eq(tag, 2) eq(req, nil) eq(type(resp), "userdata")
        eq(core.protocol(sp.__cobj, 3), "tick")
        eq(select(2, sp:request_encode("login", {user = "x"})), 1)
        eq(sp:exist_proto("login"), true) eq(sp:exist_proto("nope"), false)
        eq(sp:exist_type("Person.Phone"), true) eq(sp:exist_type("Phone"), false)
    )"),
              "");
}

TEST_F(SprotoModuleTest, ValueRulesAndBadInput) {
    // Array elements are named by their index from 1, as in Data.numbers[2], while [0] marks a
    // field that is not an array. The table that is its own child must end in an error, as its
    // encoding would have no end.
    const struct {
        // Among the decode cases, one has a field count of 9 with a single word behind it, and
        // another claims 200 bytes of data and holds two. The word 6 is the inline value 2, which
        // the string field name cannot take.
        const char* code;
        const char* text;
    } cases[] = {
        {"sp:encode('Person', {age = 'x'})", "Person.age[0] is not an integer (Is a string)"},
        {"sp:encode('Data', {numbers = {1, true}})",
         "Data.numbers[2] is not an integer (Is a boolean)"},
        {"sp:encode('Person', {marital = 1})", "Person.marital[0] is not a boolean (Is a number)"},
        {"sp:encode('Person', {name = 5})", "Person.name[0] is not a string (Is a number)"},
        {"sp:encode('Data', {numbers = 5})",
         "Data.numbers(0) should be a table or an userdata with metamethods (Is a number)"},
        {"local p = {} p.children = {p} sp:encode('Person', p)", "The table is too deep"},
        {"sp:encode('Nope', {})", "type not found"},
        {"core.decode(core.querytype(sp.__cobj, 'Person'), 1)", "Need a string or userdata"},
        {"core.unpack('\\255\\3abc')", "Invalid unpack stream"},
        {"core.unpack('\\3a')", "Invalid unpack stream"},
        {"core.protocol(sp.__cobj, {})", "Should be number or string"},
        {"core.loadproto(16)", "Invalid global slot index 16"},
        {"core.loadproto(5)", "nil sproto at index 5"},
        // headers and lengths that lie
        {"sp:decode('Person', '\\9\\0\\0\\0')", "decode error"},
        {"sp:decode('Person', '\\1\\0\\0\\0\\200\\0\\0\\0ab')", "decode error"},
        {"sp:decode('Person', '\\1\\0\\0\\0')", "decode error"},
        {"sp:decode('Person', '\\1\\0\\6\\0')", "decode error"},  // inline string
        {"sp:decode('Person', '\\1\\0\\6\\0\\0\\0\\5\\0\\0\\0\\1\\0\\4\\0\\0')", "decode error"},
        {"sp:decode('Data', '\\1\\0\\0\\0\\2\\0\\0\\0\\4\\1')", "decode error"},
        {"sp:decode('Data', sp:encode('Data', {people = {{age = 1}}}))",
         "Can't find main index (tag=0) in [people]"},
        // parser errors
        {"sproto.parse '.A { a 0 : integer'", "syntax error at [=text] line (1)"},
        {"sproto.parse '.A {\\n a 0 : integer }\\n.B { x }'", "syntax error at [=text] line (3)"},
        {"sproto.parse '.A { b 0 : Missing }'", "Undefined type Missing in type A"},
        {"sproto.parse '.P { a 0 : integer } .A { m 0 : *P() }'",
         "Invalid map definition: P must only have two fields"},
        {"sproto.parse '.P { a 0 : integer } .A { m 0 : *P(zz) }'", "Invalid map index :zz"},
        {"sproto.parse '.A { a 0 : integer } .A { b 0 : integer }'", "redefine A"},
    };
    // Only a part of the message is compared, since Lua may put a chunk name and line before it.
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.text), std::string::npos)
            << c.code << "\n  -> " << ErrorOf(c.code);
    // Deeply nested input stops at the bound instead of recursing on.
    EXPECT_EQ(
        Eval("local s = '\\0\\0' for i = 1, 200 do "
             "s = '\\1\\0\\0\\0' .. string.char(#s % 256, math.floor(#s / 256) % 256, 0, 0) .. s "
             "s = '\\4\\0\\7\\0\\0\\0' .. s:sub(5) end "
             "return tostring(pcall(sp.decode, sp, 'Person', s))")
            .AsString(),
        "false");
    // Unknown tags are skipped, so an older schema reads newer bytes; bad schemas load nothing.
    EXPECT_EQ(Eval("local old = sproto.parse '.Person { age 1 : integer }' "
                   "return old:decode('Person', sp:encode('Person', {name = 'n', age = 4, "
                   "children = {{}}})).age")
                  .AsNumber(),
              4);
    // The one field claims nine bytes of data and none follow. newproto then returns no value at
    // all, not even nil, so the count is 0.
    EXPECT_EQ(Eval("return select('#', core.newproto('\\1\\0\\0\\0\\9\\0\\0\\0'))").AsNumber(), 0);
    // Empty schema text still encodes to a message: a field count of 0 and nothing after it.
    EXPECT_EQ(Eval("return hex(require('sprotoparser').parse(''))").AsString(), "00 00");
}

// The replaced core.deleteproto records the handles it is given and still calls the real one. gone
// and shared go out of scope with the do block, while kept stays in use. A single entry equal to
// cobj therefore shows that gone freed its schema and that shared, which borrows the handle of
// kept, did not, so kept can still encode and decode.
TEST_F(SprotoModuleTest, ObjectsFreeTheirSchemaWhenCollected) {
    // LuaJIT never runs a table's __gc, so without help every sproto.new would keep its schema
    // until the process ends. Shared objects are not the wrapper's to free.
    EXPECT_EQ(Eval(R"(
        local real, freed = core.deleteproto, {}
        core.deleteproto = function(c) freed[#freed + 1] = c return real(c) end
        local kept = sproto.parse ".A { a 0 : integer }"
        local cobj
        do
          local gone = sproto.parse ".B { b 0 : integer }"
          cobj = gone.__cobj
          local shared = sproto.sharenew(kept.__cobj)
        end
        collectgarbage() collectgarbage()
        core.deleteproto = real
        eq(kept:decode("A", kept:encode("A", {a = 3})).a, 3)
        return #freed == 1 and freed[1] == cobj)")
                  .AsBool(),
              true);
}

}  // namespace
}  // namespace corvanta::platform::lua::test
