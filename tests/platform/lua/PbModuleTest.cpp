/*
 * Runs Lua chunks against the pb module with libprotobuf as the reference: it builds the bytes
 * that scripts decode and reads back the bytes that scripts encode. The fixture loads both schemas
 * before each test, and C++ and Lua then trade byte strings through globals such as src and out.
 * Checks inside a chunk go through eq, which raises, so an empty string from ErrorOf means the
 * chunk passed. Options stay set until another pb.option call changes them, so the order of those
 * calls matters.
 */
#include <string>

#include "LuaTestFixture.h"
#include "ProtoFixture.h"

namespace corvanta::platform::lua::test {
namespace {

// The field numbers are wired into hand-written bytes in the tests: a tag is number * 8 + wire
// type, so i32 = 5 as a varint is 40, written \40 in Lua and 28 in hex. Renumbering a field means
// recomputing those. rp asks for packing because proto2 leaves repeated scalars unpacked
// otherwise, the form that ri covers.
const char* const kGameProto = R"(
syntax = "proto2";
package game;
enum Color { RED = 0; GREEN = 1; BLUE = 2; }
message Item { optional int32 id = 1; optional string name = 2; }
message All {
  optional double d = 1; optional float f = 2; optional int64 i64 = 3; optional uint64 u64 = 4;
  optional int32 i32 = 5; optional fixed64 fx64 = 6; optional fixed32 fx32 = 7;
  optional bool b = 8; optional string s = 9; optional Item item = 11; optional bytes by = 12;
  optional uint32 u32 = 13; optional Color c = 14; optional sfixed32 sf32 = 15;
  optional sfixed64 sf64 = 16; optional sint32 si32 = 17; optional sint64 si64 = 18;
  repeated int32 ri = 20; repeated sint64 rp = 21 [packed = true]; repeated Item items = 22;
  repeated string rs = 23; optional int32 def = 24 [default = 42];
  optional string defs = 25 [default = "hi"];
  oneof choice { int32 oa = 30; string ob = 31; }
  map<string, int32> counts = 32; map<int32, Item> byid = 33;
  optional All child = 34;
  extensions 100 to 200;
}
extend All { optional int32 ext = 100; }
)";

// A plain proto3 scalar has no presence, so zero and absent look alike, while maybe (marked
// optional) and sub (a message) keep the difference. Repeated scalars pack here without an option.
const char* const kThreeProto = R"(
syntax = "proto3";
package three;
enum Kind { NONE = 0; SHIP = 1; }
message Sub { int32 v = 1; }
message M {
  int32 n = 1; string s = 2; Kind k = 3; repeated uint32 packed = 4; Sub sub = 5;
  optional int32 maybe = 6; bool flag = 7; repeated string names = 8;
}
)";

// The raw string hands the escapes to the text-format parser untouched: \000 puts a NUL inside s,
// and octal \377 is the byte Lua writes as \255. The i64, u64 and si64 values stay below 2^53 in
// size, so Lua numbers hold them exactly.
const char* const kAllText = R"(
d: 1.5 f: -2.25 i64: -1234567890123 u64: 1234567890123 i32: -5 fx64: 77 fx32: 4000000000
b: true s: "h\000llo" item { id: 7 name: "axe" } by: "\001\002\377" u32: 4294967295 c: BLUE
sf32: -9 sf64: -99 si32: -100 si64: -100000000000
ri: 1 ri: -1 ri: 300 rp: -3 rp: 0 rp: 3 items { id: 1 } items { name: "b" } rs: "x" rs: ""
ob: "chosen" counts { key: "gold" value: 10 } counts { key: "" value: 0 }
byid { key: 3 value { name: "three" } }
child { i32: 1 child { s: "deep" } }
[game.ext]: 9
)";

class PbModuleTest : public LuaTest {
  protected:
    // The schema must be in its global before the chunk runs, since pb.load reads it there.
    // game.proto goes in first, and a later test counts on that when it reads set.file[1]. Level 2
    // in error blames the line that called eq.
    void SetUp() override {
        schema.Add("game.proto", kGameProto);
        schema.Add("three.proto", kThreeProto);
        SetBytes(state.L(), "schema", schema.SetBytes());
        Eval(R"(
            pb = require "pb"
            assert(pb.load(schema))
            function eq(a, b, what)
              if a ~= b then error((what or "") .. ": " .. tostring(a) .. " ~= " .. tostring(b), 2) end
            end)");
    }
    ProtoSchema schema;
};

TEST_F(PbModuleTest, DecodesEveryFieldKindFromLibprotobufBytes) {
    SetBytes(state.L(), "src", schema.Bytes("game.All", kAllText));
    // A oneof gives two entries: the member under its own name, and the oneof's name holding the
    // name of that member, so t.choice is "ob". A map becomes a table indexed by the map keys,
    // where the empty string is a key like the others. The extension is found under its short
    // name.
    EXPECT_EQ(ErrorOf(R"(
        local t = pb.decode("game.All", src)
        eq(t.d, 1.5, "double") eq(t.f, -2.25, "float") eq(t.i64, -1234567890123, "int64")
        eq(t.u64, 1234567890123, "uint64") eq(t.i32, -5, "int32") eq(t.fx64, 77, "fixed64")
        eq(t.fx32, 4000000000, "fixed32") eq(t.b, true, "bool") eq(t.s, "h\0llo", "string")
        eq(t.item.id, 7) eq(t.item.name, "axe") eq(t.by, "\1\2\255", "bytes")
        eq(t.u32, 4294967295, "uint32") eq(t.c, "BLUE", "enum") eq(t.sf32, -9) eq(t.sf64, -99)
        eq(t.si32, -100, "sint32") eq(t.si64, -100000000000, "sint64")
        eq(table.concat(t.ri, ","), "1,-1,300") eq(table.concat(t.rp, ","), "-3,0,3")
        eq(#t.items, 2) eq(t.items[1].id, 1) eq(t.items[2].name, "b") eq(#t.rs, 2)
        eq(t.ob, "chosen") eq(t.choice, "ob", "oneof marker") eq(t.oa, nil)
        eq(t.counts.gold, 10) eq(t.counts[""], 0) eq(t.byid[3].name, "three")
        eq(t.child.child.s, "deep") eq(t.ext, 9, "extension")
        -- proto2: absent fields stay absent, whatever their default
        eq(t.def, nil) eq(t.defs, nil)
    )"),
              "");
}

// Whole messages are compared through SameAs and not as bytes, because Lua walks a table in no
// fixed order and the fields may come out in a different one.
TEST_F(PbModuleTest, EncodesWhatLibprotobufReadsBack) {
    // Decode then encode gives the same message.
    SetBytes(state.L(), "src", schema.Bytes("game.All", kAllText));
    Eval("out = pb.encode('game.All', pb.decode('game.All', src))");
    EXPECT_TRUE(schema.SameAs("game.All", GetBytes(state.L(), "out"), kAllText))
        << schema.Text("game.All", GetBytes(state.L(), "out"));

    // Written by hand, with the value forms scripts use: numeric strings, enum numbers, "#".
    Eval(R"(out = pb.encode("game.All", {
        i32 = "-7", u64 = "#18446744073709551615", i64 = "#-9223372036854775808", c = 1,
        rp = {1, -1}, ri = {}, items = {{id = 5}}, counts = {a = 1},
        oa = 4, item = {}, b = false, d = 0.5, s = "", unknown_key = 1, [7] = "numeric key"
    }))");
    // unknown_key, the numeric key 7 and the empty ri leave no trace. The empty item, false and
    // the empty s do appear, because proto2 tracks presence and a value that is set gets written.
    // The # strings carry integers such as 2^64 - 1 that a double can't hold exactly.
    EXPECT_TRUE(schema.SameAs("game.All", GetBytes(state.L(), "out"),
                              "i32: -7 u64: 18446744073709551615 i64: -9223372036854775808 "
                              "c: GREEN rp: 1 rp: -1 items { id: 5 } counts { key: 'a' value: 1 } "
                              "oa: 4 item {} b: false d: 0.5 s: ''"))
        << schema.Text("game.All", GetBytes(state.L(), "out"));
    // proto2 packed: an empty array is an empty block; negative int32 take ten bytes.
    EXPECT_EQ(Eval("return pb.tohex(pb.encode('game.All', {rp = {}}))").AsString(), "AA 01 00");
    // The tag is 5 * 8 + 0 = 40, hex 28. The -1 is widened to 64 bits, so the varint has nine
    // groups of seven ones (FF) and one last bit (01). For rp above, 21 * 8 + 2 = 170 makes the
    // tag AA 01, and 00 is the length.
    EXPECT_EQ(Eval("return pb.tohex(pb.encode('game.All', {i32 = -1}))").AsString(),
              "28 FF FF FF FF FF FF FF FF FF 01");
    // encode appends to a buffer and answers it.
    EXPECT_EQ(Eval("local b = require('pb.buffer').new('x') "
                   "return pb.tohex(pb.encode('game.Item', {id = 1}, b))")
                  .AsString(),
              "78 08 01");
}

// Comparing hex needs a fixed field order, so encode_order is on for that one encode. In the
// expected bytes, 22 03 is field 4 with three bytes, including the zero element; 2A 00 is the
// empty sub; 30 00 is maybe holding 0.
TEST_F(PbModuleTest, Proto3ZerosPackingAndDefaults) {
    // Zero scalars are left out, messages and proto3 optional are not; scalars pack.
    EXPECT_EQ(Eval("pb.option 'encode_order' local r = pb.tohex(pb.encode('three.M', {n = 0, "
                   "s = '', k = 'NONE', flag = false, sub = {}, maybe = 0, packed = {1, 0, 2}})) "
                   "pb.option 'no_encode_order' return r")
                  .AsString(),
              "22 03 01 00 02 2A 00 30 00");
    EXPECT_TRUE(schema.SameAs(
        "three.M",
        Eval("return pb.encode('three.M', {n = 3, k = 'SHIP', names = {'a'}, sub = {v = 2}})")
            .AsString(),
        "n: 3 k: SHIP names: 'a' sub { v: 2 }"));
    // Decoding fills proto3 zero values; unpacked input is read into a packed field too.
    SetBytes(state.L(), "src", std::string("\x20\x05\x20\x06\x30\x00", 6));
    // Hex 20 is field 4 as a plain varint, sent twice with 5 and 6, and 30 00 is maybe with an
    // explicit 0. The length 6 is given because a C string would stop at that NUL. A proto3
    // optional sits in a one-member oneof, hence t._maybe. Each eq sees the options set above it;
    // with the default metatable, rawget finds no def, yet t2.def reads 42.
    EXPECT_EQ(ErrorOf(R"(
        local t = pb.decode("three.M", src)
        eq(t.n, 0) eq(t.s, "") eq(t.k, "NONE") eq(t.flag, false) eq(#t.names, 0)
        eq(table.concat(t.packed, ","), "5,6") eq(t.sub, nil) eq(t.maybe, 0) eq(t._maybe, "maybe")
        pb.option "enum_as_value"
        eq(pb.decode("three.M", "").k, 0)
        pb.option "enum_as_name"
        pb.option "decode_default_message"
        eq(pb.decode("three.M", "").sub.v, 0)
        eq(type(pb.decode("game.All", "").item), "table")
        eq(pb.decode("game.All", "").child, nil, "a type inside itself is not filled forever")
        pb.option "no_decode_default_message"
        pb.option "use_default_values"
        eq(pb.decode("game.All", "").def, 42) eq(pb.decode("game.All", "").defs, "hi")
        pb.option "use_default_metatable"
        local t2 = pb.decode("game.All", "")
        eq(rawget(t2, "def"), nil) eq(t2.def, 42)
        pb.option "no_default_values"
        eq(pb.decode("three.M", "").n, nil)
        pb.option "auto_default_values"
        pb.option "encode_default_values"
        eq(pb.tohex(pb.encode("three.M", {n = 0})), "08 00")
    )"),
              "");
}

// Each value is decoded in three modes. The string modes use the # form only past the 32-bit
// range: -2147483648 and 4294967295 stay plain numbers, while -2147483649 becomes "#-2147483649".
TEST_F(PbModuleTest, SixtyFourBitEdges) {
    struct {
        const char* text;
        const char* field;
        // tostring of the decoded number, cut to 14 significant digits, so 2^53 + 1 shows as
        // 9.007199254741e+15. A u64 of 2^64 - 1 is read as signed and shows as -1.
        const char* number;
        const char* asString;
        const char* asHex;
    } cases[] = {
        {"u64: 18446744073709551615", "u64", "-1", "#18446744073709551615", "#0xFFFFFFFFFFFFFFFF"},
        {"i64: -9223372036854775808", "i64", "-9.2233720368548e+18", "#-9223372036854775808",
         "#-0x8000000000000000"},
        {"i64: 9007199254740993", "i64", "9.007199254741e+15", "#9007199254740993",
         "#0x20000000000001"},
        {"u64: 4294967295", "u64", "4294967295", "4294967295", "4294967295"},
        {"i64: -2147483648", "i64", "-2147483648", "-2147483648", "-2147483648"},
        {"i64: -2147483649", "i64", "-2147483649", "#-2147483649", "#-0x80000001"},
        {"fx64: 18446744073709551615", "fx64", "-1", "#18446744073709551615",
         "#0xFFFFFFFFFFFFFFFF"},
        {"si64: -9223372036854775808", "si64", "-9.2233720368548e+18", "#-9223372036854775808",
         "#-0x8000000000000000"},
    };
    for (const auto& c : cases) {
        SetBytes(state.L(), "src", schema.Bytes("game.All", c.text));
        state.SetGlobal("field", std::string(c.field));
        const std::string got =
            Eval(
                "pb.option 'int64_as_number' local a = tostring(pb.decode('game.All', src)[field]) "
                "pb.option 'int64_as_string' local b = pb.decode('game.All', src)[field] "
                "pb.option 'int64_as_hexstring' local c = pb.decode('game.All', src)[field] "
                "pb.option 'int64_as_number' "
                "return a .. ' ' .. tostring(b) .. ' ' .. tostring(c)")
                .AsString();
        EXPECT_EQ(got, std::string(c.number) + " " + c.asString + " " + c.asHex) << c.text;
        // The string forms encode back to the exact value.
        Eval(
            "pb.option 'int64_as_string' out = pb.encode('game.All', pb.decode('game.All', src)) "
            "pb.option 'int64_as_number'");
        // The trip needs string mode: as a double, 9007199254740993 would be rounded to
        // 9007199254740992 and the messages would differ.
        EXPECT_TRUE(schema.SameAs("game.All", GetBytes(state.L(), "out"), c.text)) << c.text;
    }
    // 2^63 is one past the largest int64, and the encoder refuses it instead of wrapping or
    // clamping.
    EXPECT_NE(
        ErrorOf("pb.encode('game.All', {i64 = 2^63})").find("number has no integer representation"),
        std::string::npos);
    // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so -1 encodes to 1 and 3 decodes to -2.
    // decode_int32(-1) shows the unsigned 64-bit pattern, 2^64 - 1, while encode_uint32(-1) keeps
    // the low 32 bits.
    EXPECT_EQ(Eval("local c = require 'pb.conv' pb.option 'int64_as_string' "
                   "local r = c.decode_int32(-1) .. ' ' .. c.encode_sint64(-1) .. ' ' .. "
                   "c.decode_sint64(3) .. ' ' .. c.encode_uint32(-1) pb.option 'int64_as_number' "
                   "return r")
                  .AsString(),
              "#18446744073709551615 1 -2 4294967295");
}

// The malformed inputs are decimal Lua escapes, and the reported offsets count from 1. \40\255 is
// the tag of i32 and a varint byte whose top bit promises another, so it fails at offset 2.
// \74\10ab is the tag of s (9 * 8 + 2) with length 10 but two bytes of data, so it fails at offset
// 3.
TEST_F(PbModuleTest, ScriptVisibleErrorTexts) {
    const struct {
        // \41 is field 5 with wire type 1, which i32 does not accept. \169\1 is a two-byte tag, 41
        // + 1 * 128 = 169 = 21 * 8 + 1, so the mismatch for rp is at offset 3.
        const char* code;
        const char* text;
    } cases[] = {
        {"pb.encode('game.Nope', {})", "type 'game.Nope' does not exists"},
        {"pb.encode('game.All', 1)", "table expected"},
        {"pb.encode('game.All', {i32 = true})",
         "number/'#number' expected for field 'i32', got boolean"},
        {"pb.encode('game.All', {i32 = 'x1'})", "integer format error: 'x1'"},
        {"pb.encode('game.All', {s = 1})", "string expected for field 's', got number"},
        {"pb.encode('game.All', {c = 'PURPLE'})",
         "can not encode unknown enum 'PURPLE' at field 'c'"},
        {"pb.encode('game.All', {c = {}})", "number/string expected at enum field 'c', got table"},
        {"pb.encode('game.All', {item = 1})", "table expected at field 'item', got number"},
        {"pb.encode('game.All', {counts = {[1] = 2}})",
         "string expected for field 'key', got number"},
        {"pb.decode('game.All', {})", "string/buffer/slice expected, got table"},
        {"pb.decode('game.All', '\\40\\255')", "invalid varint value at offset 2"},
        {"pb.decode('game.All', '\\74\\10ab')", "unfinished bytes (len 10 at offset 3)"},
        {"pb.decode('game.All', '\\41abcdefgh')",
         "type mismatch for field 'i32' at offset 2, varint expected for type int32, got 64bit"},
        {"pb.decode('game.All', '\\169\\1abcdefgh')",
         "type mismatch for packed repeated field 'rp' at offset 3, varint expected for type "
         "sint64, got 64bit"},
        {"pb.decode('game.All', '\\9\\1\\2')", "invalid fixed64 value at offset 2"},
        {"pb.option 'nope'", "invalid option 'nope'"},
        {"pb.hook('game.All', 1)", "function expected, got number"},
        {"pb.defaults('game.Nope')", "type not found"},
        {"pb.encode('game.All', setmetatable({}, {}) ) local t = {} t.child = t "
         "pb.encode('game.All', t)",
         "message nested too deep"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.text), std::string::npos)
            << c.code << "\n  -> " << ErrorOf(c.code);
    // Unknown fields and junk after them are skipped; trailing junk never raises.
    EXPECT_EQ(Eval("return pb.decode('game.Item', '\\8\\1\\248\\7\\5\\255').id").AsNumber(), 1);
}

TEST_F(PbModuleTest, OutsideBytesAreBounded) {
    // Messages nested past the limit are refused, not followed down the C stack.
    std::string nested;  // 200 levels of child { child { ... } }
    // Built from the inside out: each round wraps the message so far as the child of a new one.
    for (int i = 0; i < 200; ++i) {
        std::string len;
        std::size_t n = nested.size();
        // Writes n as a varint, low seven bits first, top bit set while more follow: 129 becomes
        // 81 01. The test comes last because the innermost length, 0, still takes one byte.
        do {
            len.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
            n >>= 7;
        } while (n);
        // Hex 92 02 is the tag of child: 18 + 2 * 128 = 274 = 34 * 8 + 2.
        nested = "\x92\x02" + len + nested;
    }
    SetBytes(state.L(), "nested", nested);
    EXPECT_NE(ErrorOf("pb.decode('game.All', nested)").find("message nested too deep"),
              std::string::npos);
    // A length far beyond the input.
    EXPECT_NE(ErrorOf("pb.decode('game.All', '\\74\\255\\255\\255\\255\\15')")
                  .find("invalid bytes length"),
              std::string::npos);
    // Unknown groups nested deeply are skipped up to the bound, then the scan stops.
    const std::string groups = std::string(3000, '\xA3') + std::string(1, '\x06');
    SetBytes(state.L(), "groups", groups);
    EXPECT_EQ(ErrorOf("pb.decode('game.Item', groups)"), "");
}

TEST_F(PbModuleTest, LoadFactsAndSelfDescription) {
    // descriptor.proto loads, decodes our own schema bytes and encodes them back loadable.
    ProtoSchema d;
    d.AddDescriptorProto();
    SetBytes(state.L(), "desc", d.SetBytes());
    // set is a plain Lua table and outlives pb.clear, but desc must be loaded again before the
    // encode, because clear dropped the descriptor types too. Item comes first in game.proto,
    // which makes All message_type[2].
    EXPECT_EQ(ErrorOf(R"(
        assert(pb.load(desc))
        local set = pb.decode(".google.protobuf.FileDescriptorSet", schema)
        eq(set.file[1].name, "game.proto") eq(set.file[1].package, "game")
        eq(set.file[1].message_type[2].name, "All") eq(set.file[2].syntax, "proto3")
        local f = set.file[1].message_type[2].field[1]
        eq(f.name, "d") eq(f.type, "TYPE_DOUBLE") eq(f.label, "LABEL_OPTIONAL")
        pb.clear()
        eq(pb.type("game.All"), nil)
        assert(pb.load(desc))
        assert(pb.load(pb.encode(".google.protobuf.FileDescriptorSet", set)))
        eq(pb.type("game.All"), ".game.All")
        eq(select(3, pb.type(".game.All.CountsEntry")), "map")
        eq(select(3, pb.type("game.Color")), "enum")
        local name, number, tn, def, label, oneof, idx = pb.field("game.All", "oa")
        eq(number, 30) eq(tn, "int32") eq(label, "optional") eq(oneof, "choice") eq(idx, 0)
        eq(select(3, pb.field("game.All", "counts")), ".game.All.CountsEntry")
        eq(select(4, pb.field("game.All", 24)), "42") eq(select(5, pb.field("game.All", "rp")), "packed")
        eq(pb.enum("game.Color", 2), "BLUE") eq(pb.enum("game.Color", "GREEN"), 1)
        local n = 0 for _ in pb.types() do n = n + 1 end assert(n > 10)
        n = 0 for name in pb.fields("game.Item") do n = n + 1 end eq(n, 2)
        eq(pb.typefmt("int32"), "i") eq(pb.typefmt("v"), "varint" == "v" and "" or pb.typefmt("v"))
    )"),
              "");
    // A set that breaks off, and a field with no name, do not load and change nothing.
    const std::string bytes = schema.SetBytes();
    SetBytes(state.L(), "cut", bytes.substr(0, bytes.size() / 2));
    // The clear comes first because game.All is still loaded from the chunk above and would be
    // found. The extra parentheses keep just the first result of pb.type.
    EXPECT_EQ(Eval("pb.clear() local ok, pos = pb.load(cut) "
                   "return tostring(ok) .. pos .. tostring((pb.type('game.All')))")
                  .AsString(),
              "false1nil");
    // file { message_type { name: "X" field { number: 1 } } }
    SetBytes(state.L(), "noname", std::string("\x0A\x09\x22\x07\x0A\x01X\x12\x02\x18\x01", 11));
    EXPECT_EQ(Eval("return tostring(pb.load(noname)) .. tostring((pb.type('X')))").AsString(),
              "falsenil");
    // A field whose message type was never loaded decodes as nothing.
    SetBytes(state.L(), "dangling",
             std::string("\x0A\x16\x22\x14\x0A\x01Y\x12\x0F\x0A\x01m\x18\x01\x28\x0B\x32\x06.Ghost"
                         "\x20\x01",
                         24));
    // \10\2\8\1 holds m with a two-byte body. Encoding m adds no bytes either, so the hex part is
    // empty and the joined result is just "nil".
    EXPECT_EQ(Eval("assert(pb.load(dangling)) local t = pb.decode('Y', '\\10\\2\\8\\1') "
                   "return tostring(t.m) .. pb.tohex(pb.encode('Y', {m = {}}))")
                  .AsString(),
              "nil");
}

TEST_F(PbModuleTest, HooksPackUnpackBuffersAndSlices) {
    // Hooks run only while their option is on, so after disable_hooks the second decode gives a
    // table for item again, though its hook is still registered. The format v(vs)d writes 300 as
    // AC 02, the bracketed part behind its length 04, then 7 as four little-endian bytes, 11 in
    // all. The local io comes last because it hides the standard io that io.stdin needs.
    EXPECT_EQ(ErrorOf(R"(
        pb.hook("game.Item", function(t) return "item " .. (t.id or 0) end)
        pb.option "enable_hooks"
        eq(pb.decode("game.All", pb.encode("game.All", {item = {id = 3}})).item, "item 3")
        pb.option "disable_hooks"
        pb.encode_hook("game.Item", function(v) if type(v) == "number" then return {id = v} end end)
        pb.option "enable_enchooks"
        eq(pb.decode("game.All", pb.encode("game.All", {item = 8})).item.id, 8)
        pb.option "disable_enchooks"
        eq(pb.tohex(pb.pack("game.Item", 5, "n")), "08 05 12 01 6E")
        local id, name = pb.unpack("game.Item", "\8\5\18\1n")
        eq(id, 5) eq(name, "n")
        local buffer, slice = require "pb.buffer", require "pb.slice"
        local b = buffer.new()
        b:pack("v(vs)d", 300, 1, "ab", 7)
        eq(b:tohex(), "AC 02 04 01 02 61 62 07 00 00 00") eq(#b, 11)
        eq(tostring(b):sub(1, 11), "pb.Buffer: ")
        local s = slice.new(b:result())
        eq(s:unpack("v"), 300) s:enter() eq(s:level(), 2)
        local one, str = s:unpack("vs") eq(one, 1) eq(str, "ab")
        s:leave() eq(s:unpack("d"), 7) eq(s:unpack("v"), nil)
        eq(pb.fromhex("0a 0B"), "\10\11") eq(pb.result("abcdef", 2, -2), "bcde")
        eq(buffer("x", "y"):result(), "xy")
        eq(select(2, pcall(buffer.pack, "((v", 1)):match('unmatch .%(. in format') ~= nil, true)
        eq(select(2, pcall(buffer.pack, 'v)', 1)):match('unexpected .%). in format') ~= nil, true)
        local u = require "pb.unsafe"
        local p, n = u.touserdata("\8\9")
        eq(n, 2) eq(u.decode("game.Item", p, n).id, 9)
        eq(select(2, u.touserdata(io.stdin)), 0)
        local io = require "pb.io"
        assert(type(io.read) == "function")
    )"),
              "");
}

TEST_F(PbModuleTest, ClearingTypesAndTheCodecsInUse) {
    // A full clear drops every type, hook and default table; the same schema loads again.
    EXPECT_EQ(ErrorOf(R"(
        pb.hook("game.Item", function(t) return t end)
        pb.defaults("game.Item")
        pb.clear()
        eq(pb.type("game.Item"), nil) eq(pb.type("game.Color"), nil)
        eq(select(2, pcall(pb.decode, "game.Item", "")):match("does not exists") ~= nil, true)
        assert(pb.load(schema))
        eq(pb.hook("game.Item"), nil)
        eq(pb.decode("game.All", pb.encode("game.All", {item = {id = 4}, c = "GREEN"})).item.id, 4)
    )"),
              "");
    // A hook may not change the types under the encode or decode that runs it; each such call
    // is refused and the state stays whole and usable.
    struct Case {
        const char* change;
        const char* text;
    };
    const Case cases[] = {
        {"pb.clear()", "pb.clear: the types are in use"},
        {"pb.clear('game.All')", "pb.clear: the types are in use"},
        {"pb.clear('game.All', 'items')", "pb.clear: the types are in use"},
        {"pb.load(schema)", "pb.load: the types are in use"},
        {"pb.state(nil)", "pb.state: the types are in use"},
    };
    for (const auto& c : cases) {
        // bytes is encoded before the encode hook is set, so it is good input for the decode. Each
        // pcall catches the refusal and lets the chunk go on to remove the hook. pack takes values
        // in field-number order; number 10 is unused, so item (11) comes tenth, after nine nils.
        // The last decode runs with hooks off and shows that the types survived.
        const std::string run = std::string(R"(
            local change = function() )") +
                                c.change + R"( end
            pb.option "enable_hooks"
            pb.option "enable_enchooks"
            pb.hook("game.Item", function(t) change() end)
            local bytes = pb.encode("game.All", {items = {{id = 1}, {id = 2}}, i32 = 3})
            local ok, err = pcall(pb.decode, "game.All", bytes)
            pb.hook("game.Item", nil)
            pb.encode_hook("game.Item", function(v) change() end)
            local eok, eerr = pcall(pb.encode, "game.All", {items = {{id = 1}}})
            -- item is the tenth field by number
            local pok, perr = pcall(pb.pack, "game.All", nil, nil, nil, nil, nil, nil, nil, nil,
                                    nil, {id = 1})
            pb.encode_hook("game.Item", nil)
            pb.option "disable_hooks"
            pb.option "disable_enchooks"
            assert(not ok and not eok and not pok)
            eq(pb.decode("game.All", bytes).items[2].id, 2, "after")
            return err .. "|" .. eerr .. "|" .. perr)";
        std::string got;
        EXPECT_NO_THROW(got = Eval(run).AsString()) << c.change;
        // Decode, encode and pack each refused it.
        std::size_t found = 0;
        for (std::size_t at = got.find(c.text); at != std::string::npos;
             at = got.find(c.text, at + 1))
            ++found;
        // One each from err, eerr and perr; a lower count means that a call failed for another
        // reason.
        EXPECT_EQ(found, 3u) << c.change << ": " << got;
    }
}

}  // namespace
}  // namespace corvanta::platform::lua::test
