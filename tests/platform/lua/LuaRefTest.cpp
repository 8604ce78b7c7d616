/*
 * Checks the C++ handles to Lua values: how they count, release and compare their references, and
 * what they do once the state is closed. It also checks the calls and table reads made through
 * them, including failures, and that these leave the Lua stack at its former height. Handles come
 * from Eval, from lookups by dotted path or straight from a stack index, and a handle to a value
 * of the wrong type must come out empty. Several tests use the raw lua_State to place values on
 * the stack and inspect it.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LuaTestFixture.h"

namespace corvanta::platform::lua::test {
namespace {

class LuaRefTest : public LuaTest {};

TEST_F(LuaRefTest, CopiesShareOneSlotReleasedOnce) {
    // The count is compared with this baseline, so references held before the test do not matter.
    const int before = state.LiveReferences();
    {
        LuaFunction f = state.GetFunction("tostring");
        EXPECT_EQ(state.LiveReferences(), before + 1);
        LuaFunction g = f;
        // The copy and the move both leave the count at one more than before: f and h share a
        // slot, and g gave up its share.
        LuaFunction h = std::move(g);
        EXPECT_EQ(state.LiveReferences(), before + 1);
        EXPECT_TRUE(h == f);
        EXPECT_EQ(h.Invoke<std::string>(12), "12");
    }
    // All handles of the block are gone here, and the shared slot must be given back once, not
    // once per handle.
    EXPECT_EQ(state.LiveReferences(), before);
    // The slot number is free again: a new reference reuses it without disturbing others.
    LuaTable t = LuaTable::Create(state.L());
    // The key marks the first table. If the second table were given the same slot, the read below
    // would no longer find 1.
    t.Set("k", 1);
    LuaTable u = LuaTable::Create(state.L());
    EXPECT_EQ(t.Get<int>("k"), 1);
    EXPECT_FALSE(t == u);
}

TEST_F(LuaRefTest, ReferencesOutliveTheState) {
    LuaFunction f = state.GetFunction("print");
    LuaTable t = state.GetTable("string");
    LuaValue v = Eval("return {1, 2, 3}");
    ASSERT_TRUE(f.IsValid());
    // The handles are still alive when the state closes. From then on they report themselves
    // invalid and throw when used, instead of touching a freed lua_State.
    state.Close();
    state.Close();  // idempotent
    EXPECT_FALSE(f.IsValid());
    EXPECT_FALSE(t.IsValid());
    EXPECT_THROW(f.Call(), LuaException);
    EXPECT_THROW(t.Length(), LuaException);
    // Closing does not drop the count: f, t and v each still hold one reference, until they are
    // reset or overwritten with an empty handle.
    EXPECT_EQ(state.LiveReferences(), 3);
    f.Reset();
    t = LuaTable();
    v = LuaValue();
    EXPECT_EQ(state.LiveReferences(), 0);
}

TEST_F(LuaRefTest, CallResultsAndTableAccess) {
    auto results = Eval("return function(a, b) return a + b, a .. b, nil, {n = a} end")
                       .AsFunction()
                       .Call(2, 3);
    // The nil in third place counts as a result, so the positions after it do not shift.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].AsNumber(), 5);
    EXPECT_EQ(results[1].AsString(), "23");
    EXPECT_TRUE(results[2].IsNil());
    EXPECT_EQ(results[3].AsTable().Get<int>("n"), 2);

    // Reads go through metamethods, protected.
    LuaTable t = Eval(
                     "return setmetatable({}, {__index = function(_, k)"
                     " if k == 'bad' then error('no such key') end return k .. '!' end})")
                     .AsTable();
    // The table itself is empty, so the value comes from __index. For 'bad' that function raises
    // an error, which must reach the host as a LuaException.
    EXPECT_EQ(t.Get<std::string>("hi"), "hi!");
    EXPECT_THROW(t.Get<LuaValue>("bad"), LuaException);
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

// Calls with plain values keep no record of the stack height, the others restore it: either
// way a call that succeeds, fails in the script or returns the wrong type leaves the stack as
// it found it, whatever lay on it before.
TEST_F(LuaRefTest, InvokeLeavesTheStackAsItFoundIt) {
    // The first argument picks the behaviour: 'fail' raises an error, 'table' returns the second
    // argument wrapped in a table, and anything else comes straight back.
    LuaFunction f = Eval(
                        "return function(a, b) if a == 'fail' then error('failed') end "
                        "if a == 'table' then return {b} end return a end")
                        .AsFunction();
    lua_State* L = state.L();
    // Two values lie on the stack before each call, so popping too much shows up as well as
    // leaving something behind.
    lua_pushinteger(L, 7);
    lua_pushliteral(L, "below");
    // A wrong type can sit at two levels: a table where a number is wanted, or {"x"}, which is a
    // table but has an element that is not an int. The same call with 3 converts to a vector
    // holding 3.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"plain", [&] { EXPECT_EQ(f.Invoke<double>(2.5, 1), 2.5); }},
        {"plain void", [&] { f.Invoke(1.0, "x"); }},
        {"plain string", [&] { EXPECT_EQ(f.Invoke<std::string>(std::string("s")), "s"); }},
        {"plain error", [&] { EXPECT_THROW(f.Invoke<double>("fail"), LuaException); }},
        {"plain void error", [&] { EXPECT_THROW(f.Invoke("fail"), LuaException); }},
        {"plain bad result", [&] { EXPECT_THROW(f.Invoke<double>("table"), LuaException); }},
        {"table result", [&] { EXPECT_TRUE(f.Invoke<LuaTable>("table").IsValid()); }},
        {"table argument",
         [&] { EXPECT_THROW(f.Invoke<double>("fail", LuaTable::Create(L)), LuaException); }},
        {"vector bad result",
         [&] { EXPECT_THROW(f.Invoke<std::vector<int>>("table", "x"), LuaException); }},
        {"vector result",
         [&] { EXPECT_EQ(f.Invoke<std::vector<int>>("table", 3), std::vector<int>{3}); }},
    };
    for (const auto& [name, call] : cases) {
        call();
        // Stops at the first case that leaves the wrong height, since the cases after it would
        // start from a damaged stack.
        ASSERT_EQ(lua_gettop(L), 2) << name;
        EXPECT_EQ(lua_tointeger(L, 1), 7) << name;
    }
    lua_settop(L, 0);
}

TEST_F(LuaRefTest, MissingPathsAreLoggedAndEmpty) {
    auto sink = std::make_shared<engine::TestLogSink>();
    engine::Log::AddSink(sink);
    // The first part of the path is already nil, so the lookup has to end there instead of
    // indexing nil.
    EXPECT_FALSE(state.GetFunction("Nope.Deeper").IsValid());
    EXPECT_FALSE(state.GetTable("string.nothing").IsValid());
    EXPECT_TRUE(state.GetFunction("string.format").IsValid());
    // The sink is removed before its check so that it does not stay registered if the test ends;
    // the shared pointer keeps its records readable.
    engine::Log::RemoveSink(sink);
    EXPECT_TRUE(sink->Contains("Lua function 'Nope.Deeper' does not exist"));
}

TEST_F(LuaRefTest, ValuesOfAnotherTypeGiveEmptyReferences) {
    // A value that lies just above the top of the stack (pushed and popped) must never be taken
    // in place of one of the wrong type.
    lua_State* L = state.L();
    lua_settop(L, 0);
    // Index 1 holds the number. The function pushed and popped after it may still lie in the slot
    // above the top, where a careless type check would pick it up.
    lua_pushnumber(L, 5);
    lua_getglobal(L, "print");
    lua_pop(L, 1);
    EXPECT_FALSE(LuaFunction(L, 1).IsValid());
    lua_newtable(L);
    lua_pop(L, 1);
    EXPECT_FALSE(LuaTable(L, 1).IsValid());
    lua_settop(L, 0);

    // Box.call resolves to a number inside a real table, so the path exists but the value has the
    // wrong type. Fn and Tbl are each valid for one lookup and refused by the other.
    Eval("Probe = 5; Text = 'x'; Box = {call = 7}; Fn = print; Tbl = string");
    for (const char* path : {"Probe", "Text", "Box.call", "Tbl"}) {
        EXPECT_FALSE(state.GetFunction(path).IsValid()) << path;
    }
    for (const char* path : {"Probe", "Text", "Box.call", "Fn"}) {
        EXPECT_FALSE(state.GetTable(path).IsValid()) << path;
    }
    // The same names succeed when the type fits, so the empty handles above are not caused by a
    // failed setup.
    EXPECT_TRUE(state.GetFunction("Fn").IsValid());
    EXPECT_TRUE(state.GetTable("Box").IsValid());
}

}  // namespace
}  // namespace corvanta::platform::lua::test
