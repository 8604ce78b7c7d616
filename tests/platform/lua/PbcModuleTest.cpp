/*
 * Exercises the Lua protobuf module, whose API follows pbc, with libprotobuf supplying input bytes
 * and judging encoded output. The fixture registers a two-file schema, where town.proto imports
 * base.proto, and the chunks then work through the global protobuf table. Unlike a plain table, a
 * decoded message shows defaults for absent fields and raises on undeclared keys. Some failures
 * are returned as false with a reason and others are raised, so the chunks mix direct checks with
 * pcall.
 */
#include <string>

#include "LuaTestFixture.h"
#include "ProtoFixture.h"

namespace corvanta::platform::lua::test {
namespace {

// Kind has no zero value, so the default of a Kind field is its first value, HOUSE. That is what
// the tests expect for an absent kind.
const char* const kBaseProto = R"(
syntax = "proto2";
package town;
enum Kind { HOUSE = 1; FARM = 2; MILL = 3; }
message Pos { optional sint32 x = 1; optional sint32 y = 2; }
)";

// id is required and so is written even when it is 0. The extension is declared inside Ext, which
// makes its full name town.Ext.owner, the key that scripts use.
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
  optional Building parent = 20;
  extensions 100 to 110;
}
message Ext { extend Building { optional int32 owner = 100; } }
)";

class PbcModuleTest : public LuaTest {
  protected:
    // base.proto is added first, so town.proto is set.file[2] when a script decodes the schema.
    // The require also sets the global protobuf used on the next line.
    void SetUp() override {
        schema.Add("base.proto", kBaseProto);
        schema.Add("town.proto", kTownProto);
        SetBytes(state.L(), "schema", schema.SetBytes());
        Eval(R"(
            require "protobuf"
            protobuf.register(schema)
            function eq(a, b, what)
              if a ~= b then error((what or "") .. ": " .. tostring(a) .. " ~= " .. tostring(b), 2) end
            end)");
    }
    ProtoSchema schema;
};

// fx64 is 258 = 1 * 256 + 2, so its eight little-endian bytes start with 2, 1, a value that would
// expose a wrong byte order.
const char* const kBuildingText =
    "id: 7 name: 'mill' kind: MILL pos { x: -3 y: 4 } levels: 1 levels: 2 path { x: 1 } "
    "path { y: -1 } d: 2.5 f: 0.5 b: true raw: '\\000\\001' fx64: 258 fx32: 9 "
    "i64: -1099511627776 u64: 1099511627776 u32: 4000000000 s64: -5 tags: 'a' tags: 'b' "
    "kinds: FARM kinds: HOUSE [town.Ext.owner]: 12";

TEST_F(PbcModuleTest, DecodesLibprotobufBytesWithDefaults) {
    SetBytes(state.L(), "src", schema.Bytes("town.Building", kBuildingText));
    // Defaults come through a metatable: rawget finds no name, yet e.name reads "hut". In
    // \8\1\24\9, 24 is the tag of kind (3 * 8) and 9 is no Kind, so the default shows. A lone \8
    // is a tag with no value and fails the decode, and \11\12 opens and closes a group.
    EXPECT_EQ(ErrorOf(R"(
        local t = assert(protobuf.decode("town.Building", src))
        eq(t.id, 7) eq(t.name, "mill") eq(t.kind, "MILL") eq(t.pos.x, -3) eq(t.pos.y, 4)
        eq(table.concat(t.levels, ","), "1,2") eq(#t.path, 2) eq(t.path[2].y, -1)
        eq(t.path[2].x, 0, "absent field of a repeated message reads its default")
        eq(t.d, 2.5) eq(t.f, 0.5) eq(t.b, true) eq(t.raw, "\0\1")
        eq(t.fx64, "\2\1\0\0\0\0\0\0", "fixed64 is an 8-byte string")
        eq(type(t.fx32), "userdata") eq(t.i64, -1099511627776) eq(t.u64, 1099511627776)
        eq(t.u32, 4000000000) eq(t.s64, -5) eq(table.concat(t.tags, ","), "a,b")
        eq(table.concat(t.kinds, ","), "FARM,HOUSE") eq(t["town.Ext.owner"], 12, "extension")
        -- absent fields read as defaults; undeclared keys raise
        local e = assert(protobuf.decode("town.Building", "\8\1"))
        eq(rawget(e, "name"), nil) eq(e.name, "hut") eq(e.level, 3) eq(e.kind, "HOUSE")
        eq(e.pos.x, 0) eq(#e.path, 0) eq(e.fx64, "\0\0\0\0\0\0\0\0") eq(e.b, false)
        local ok, err = pcall(function() return e.zzz end)
        eq(ok, false) eq(err:match("zzz") ~= nil, true)
        -- an enum number it does not know leaves the default showing
        eq(protobuf.decode("town.Building", "\8\1\24\9").kind, "HOUSE")
        -- failures answer false and a reason
        local f1, m1 = protobuf.decode("town.Nope", "") eq(f1, false) eq(m1, "Proto not found")
        local f2, m2 = protobuf.decode("town.Building", "\8") eq(f2, false) eq(m2, "decode context error")
        eq(protobuf.decode("town.Building", "\11\12"), false, "groups fail the decode")
        -- the built-in descriptor types read a descriptor set
        local set = assert(protobuf.decode("google.protobuf.FileDescriptorSet", schema))
        eq(set.file[2].name, "town.proto") eq(set.file[2].dependency[1], "base.proto")
        eq(set.file[2].message_type[1].field[1].label, "LABEL_REQUIRED")
        eq(set.file[2].message_type[1].field[3].type, "TYPE_ENUM")
    )"),
              "");
}

// fx32 is a light userdata, which a script can't make from a number, so the chunk gets one by
// decoding \101\9\0\0\0: 101 is 12 * 8 + 5, followed by 9 in four little-endian bytes. In the
// check on defaults, "2:8" means two bytes beginning with tag 8: only the required id = 0 was
// written.
TEST_F(PbcModuleTest, EncodesWhatLibprotobufReads) {
    // The fixed kinds come in pbc's forms: an 8-byte string and a light userdata.
    Eval(R"(
        local src = assert(protobuf.decode("town.Building", protobuf.encode("town.Building", {
          id = 7, name = "mill", kind = "MILL", pos = {x = -3, y = 4}, levels = {1, 2},
          path = {{x = 1}, {y = -1}}, d = 2.5, f = 0.5, b = true, raw = "\0\1",
          fx64 = "\2\1\0\0\0\0\0\0", i64 = -1099511627776, u64 = 1099511627776,
          u32 = 4000000000, s64 = -5, tags = {"a", "b"}, kinds = {"FARM", "HOUSE"},
          ["town.Ext.owner"] = 12,
        })))
        out = protobuf.encode("town.Building", {
          id = src.id, name = src.name, kind = src.kind, pos = {x = -3, y = 4}, levels = src.levels,
          path = {{x = 1}, {y = -1}}, d = src.d, f = src.f, b = src.b, raw = src.raw, fx64 = src.fx64,
          fx32 = assert(protobuf.decode("town.Building", "\8\1\101\9\0\0\0")).fx32,
          i64 = src.i64, u64 = src.u64, u32 = src.u32, s64 = src.s64, tags = src.tags,
          kinds = src.kinds, ["town.Ext.owner"] = 12,
        })
    )");
    EXPECT_TRUE(schema.SameAs("town.Building", GetBytes(state.L(), "out"), kBuildingText))
        << schema.Text("town.Building", GetBytes(state.L(), "out"));
    // Optional fields equal to their defaults are left out; required ones are written.
    EXPECT_EQ(Eval("local s = protobuf.encode('town.Building', {id = 0, name = 'hut', level = 3, "
                   "kind = 'HOUSE', b = false}) return #s .. ':' .. s:byte(1)")
                  .AsString(),
              "2:8");
    // This module takes enums by name only, so kind = 3 is an error. The last case is a table that
    // contains itself, which the depth limit stops.
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"protobuf.encode('town.Building', {id = 1, colour = 2})", "colour"},
        {"protobuf.encode('town.Building', {id = 1, kind = 3})", "Write string error : 3"},
        {"protobuf.encode('town.Building', {id = 1, u64 = -1})",
         "negative number : -1 passed to unsigned field"},
        {"protobuf.encode('town.Building', {id = 1, fx64 = 'short'})",
         "Need an 8 length string for int64"},
        {"protobuf.encode('town.Building', {id = 1, fx64 = 5})", "Need an int64 type"},
        {"protobuf.encode('town.Building', {id = 1, fx32 = 5})", "Need a lightuserdata for int32"},
        {"protobuf.encode('town.Nope', {})", "userdata 1 is nil"},
        {"local t = {id = 1} t.parent = t protobuf.encode('town.Building', t)",
         "message nested too deep"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.text), std::string::npos)
            << c.code << "\n  -> " << ErrorOf(c.code);
}

TEST_F(PbcModuleTest, RegistrationRulesChecksAndPatterns) {
    // Dependencies may come later in the same set; missing ones fail with a reason.
    ProtoSchema swapped;
    swapped.Add("base.proto", kBaseProto);
    swapped.Add("town.proto", kTownProto);
    google::protobuf::FileDescriptorSet set;
    set.ParseFromString(swapped.SetBytes());
    google::protobuf::FileDescriptorSet reversed;
    *reversed.add_file() = set.file(1);
    *reversed.add_file() = set.file(0);
    google::protobuf::FileDescriptorSet orphan;
    *orphan.add_file() = set.file(1);
    // The new name matters: files already registered are skipped, so under its old name the orphan
    // would never reach the dependency check.
    orphan.mutable_file(0)->set_name("other.proto");
    orphan.mutable_file(0)->set_dependency(0, "missing.proto");
    SetBytes(state.L(), "reversed", reversed.SerializeAsString());
    SetBytes(state.L(), "orphan", orphan.SerializeAsString());
    // lasterror clears itself once read, so the second call gives an empty string. The bytes
    // \10\255 are a tag followed by a length that never ends, and register raises on them.
    EXPECT_EQ(ErrorOf(R"(
        protobuf.register(reversed)  -- both files are known already: skipped
        local ok, err = pcall(protobuf.register, orphan)
        eq(ok, false) eq(err:match("register fail") ~= nil, true)
        eq(protobuf.lasterror(), "register dependency error") eq(protobuf.lasterror(), "")
        eq(pcall(protobuf.register, "\10\255"), false)
        eq(protobuf.check("town.Building"), true) eq(protobuf.check("town.Nope"), false)
        eq(protobuf.check("town.Building", "pos"), true) eq(protobuf.check("town.Building", "zz"), false)
        eq(protobuf.enum_id("town.Kind", "MILL"), 3) eq(protobuf.enum_id("town.Kind", "X"), nil)
    )"),
              "");
    // A pattern is a type name followed by field names, and values are matched to them by
    // position. The result of unpack for an absent pos is an empty string, since sub-messages
    // travel as bytes here. When encode gets a function, it passes a pointer, the length and the
    // extra argument: x = 2 is zigzag 4, so the message is 08 04 and the result is "userdata2!".
    EXPECT_EQ(ErrorOf(R"(
        -- patterns: enums as ids, sub-messages as bytes, absent fields as defaults
        local bin = protobuf.pack("town.Building id kind levels pos", 5, 2, {7, 8},
                                  protobuf.encode("town.Pos", {x = 1}))
        local id, kind, levels, pos, name = protobuf.unpack("town.Building id kind levels pos name", bin)
        eq(id, 5) eq(kind, 2) eq(table.concat(levels, ","), "7,8") eq(name, "hut")
        eq(protobuf.decode("town.Pos", pos).x, 1)
        eq(select(2, protobuf.unpack("town.Building id pos", "\8\1")), "")
        eq(select(2, pcall(protobuf.pack, "town.Building nofield", 1)):match("create patten") ~= nil, true)
        -- the global table is the module
        eq(package.loaded.protobuf, protobuf) eq(type(protobuf.c._env_new), "function")
        -- default() gives plain tables the metatables
        local t = protobuf.default("town.Building", {pos = {}})
        eq(t.level, 3) eq(t.pos.y, 0)
        local payload = protobuf.encode("town.Pos", {x = 2}, function(p, n, extra)
          return type(p) .. n .. extra
        end, "!")
        eq(payload, "userdata2!")
    )"),
              "");
}

}  // namespace
}  // namespace corvanta::platform::lua::test
