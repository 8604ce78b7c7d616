/*
 * Checks how errors and arguments cross between Lua and C++. Tests bind C++ functions into the
 * state's globals, call them from short chunks and compare the exact messages that come back. The
 * first tests follow failures outward, from Lua errors, C++ exceptions and callbacks; the later
 * ones cover overload choice and argument conversion.
 */
#include <stdexcept>
#include <string>

#include "LuaTestFixture.h"

namespace corvanta::platform::lua::test {
namespace {

class LuaErrorTest : public LuaTest {};

TEST_F(LuaErrorTest, LuaErrorBecomesExceptionWithChunkNameAndTraceback) {
    try {
        state.DoString(
            "local function inner() error('boom') end\n"
            "local function outer() inner() end\n"
            "outer()",
            "Game/Main.lua");
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(e.Message(), "[string \"Game/Main.lua\"]:1: boom");
        // rfind with start 0 can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(e.Traceback().rfind("stack traceback:", 0), 0u) << e.Traceback();
        EXPECT_NE(e.Traceback().find("in function 'inner'"), std::string::npos) << e.Traceback();
        EXPECT_NE(e.Traceback().find("Game/Main.lua\"]:2"), std::string::npos) << e.Traceback();
    }
    // The stack is left as it was.
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(LuaErrorTest, SyntaxErrorsAndNonStringErrorValues) {
    EXPECT_EQ(ErrorOf("x = = 1").find("[string \"test\"]:1:"), 0u);
    // A table without __tostring is described by its type; the next check has one, and its result
    // becomes the message.
    EXPECT_EQ(ErrorOf("error({})"), "(error object is a table value)");
    EXPECT_EQ(ErrorOf("error(setmetatable({}, {__tostring = function() return 'custom' end}))"),
              "custom");
}

TEST_F(LuaErrorTest, CppExceptionInBoundFunctionIsCatchableLuaError) {
    int cleaned = 0;
    // Counts destructor runs, to show that the C++ frame is unwound before the failure turns into
    // a Lua error.
    struct Guard {
        int* n;
        ~Guard() { ++*n; }
    };
    state.Globals().Function("Fail", [&cleaned](std::string why) {
        Guard g{&cleaned};
        std::string big(1000, 'x');  // owns heap memory: ASan reports it if it leaks
        throw std::runtime_error(why + " " + std::to_string(big.size()));
        // Gives the lambda an int result, so scripts can write "local x = Fail(...)". Called that
        // way it is not a tail call, and the caller's line can appear in the message.
        return 0;
    });
    auto r = state.DoString("local ok, msg = pcall(Fail, 'bad') return ok, msg");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].AsBool());
    // Here pcall calls the function directly, so there is no Lua line to put before the text.
    EXPECT_EQ(r[1].AsString(), "bad 1000");
    EXPECT_EQ(cleaned, 1);
    // Uncaught, it reaches the host as LuaException with the caller's position.
    EXPECT_EQ(ErrorOf("local x = Fail('again')"), "[string \"test\"]:1: again 1000");
    EXPECT_EQ(cleaned, 2);
}

TEST_F(LuaErrorTest, ErrorsCrossNestedCallsBothWays) {
    // Lua -> C++ -> Lua -> error: the inner Lua error surfaces once, with its own position.
    state.Globals().Function("CallBack", [](LuaFunction f) { return f.Invoke<int>(1); });
    EXPECT_EQ(ErrorOf("local x = CallBack(function(n) error('inner ' .. n) end)"),
              "[string \"test\"]:1: inner 1");
    EXPECT_EQ(Eval("return CallBack(function(n) return n + 41 end)").AsNumber(), 42);
}

TEST_F(LuaErrorTest, CallbacksFromLuaRunProtected) {
    // Declared outside Lua so that the callback can outlive the call that stored it, and later the
    // state itself.
    std::function<int(int)> kept;
    state.Globals().Function("Keep", [&kept](std::function<int(int)> f) { kept = f; });
    Eval("Keep(function(n) if n < 0 then error('negative') end return n * 2 end)");
    EXPECT_EQ(kept(21), 42);
    EXPECT_THROW(kept(-1), LuaException);
    // A callback that outlives its state fails cleanly instead of touching freed memory.
    state.Close();
    EXPECT_THROW(kept(1), LuaException);
}

TEST_F(LuaErrorTest, OverloadsByArityAndType) {
    auto g = state.Globals();
    // Two arguments leave one candidate by count; with one argument the type decides among number,
    // string and vector. A table with x, y and z is accepted as a Vector3.
    g.Function("F", [](int a) { return "int " + std::to_string(a); })
        .Function("F", [](const std::string& s) { return "string " + s; })
        .Function("F", [](int a, int b) { return "two " + std::to_string(a + b); })
        .Function("F", [](const engine::Vector3& v) { return "vector " + std::to_string(v.z); });
    const struct {
        const char* call;
        const char* result;
    } cases[] = {{"F(1)", "int 1"},
                 {"F('x')", "string x"},
                 {"F(2, 3)", "two 5"},
                 {"F({x=1, y=2, z=3})", "vector 3.000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string("return ") + c.call).AsString(), c.result) << c.call;
    // No overload takes a boolean, and the message lists the candidates in the order they were
    // registered.
    EXPECT_EQ(ErrorOf("local x = F(true)"),
              "[string \"test\"]:1: no overload of 'F' takes (boolean); candidates: (number), "
              "(string), (number, number), (Vector3)");
}

// An empty type, enough to test a bound object passed as a pointer.
struct Thing {};

TEST_F(LuaErrorTest, NilIsAnAbsentFunctionTableOrObjectInOverloads) {
    auto g = state.Globals();
    g.Class<Thing>("Thing").Constructor<>();
    auto given = [](bool b) { return std::string(b ? "given" : "absent"); };
    // G also has a one-string overload, so G('a') picks that exact match. H, K and P have no such
    // overload, so a missing second argument counts as nil there and arrives as an invalid table,
    // a null pointer or an empty std::function.
    g.Function("G", [given](const std::string&,
                            LuaFunction f) { return "function " + given(f.IsValid()); })
        .Function("G", [](const std::string&) { return std::string("one"); })
        .Function("H",
                  [given](const std::string&, LuaTable t) { return "table " + given(t.IsValid()); })
        .Function("H", [](double) { return std::string("number"); })
        .Function("K",
                  [given](const std::string&, Thing* t) { return "object " + given(t != nullptr); })
        .Function("K", [](double) { return std::string("number"); })
        .Function("P",
                  [given](const std::string&, std::function<void()> f) {
                      return "callback " + given(static_cast<bool>(f));
                  })
        .Function("P", [](double) { return std::string("number"); });
    const struct {
        const char* call;
        const char* result;
    } cases[] = {{"G('a', nil)", "function absent"},
                 {"G('a', print)", "function given"},
                 {"G('a')", "one"},
                 {"H('a', nil)", "table absent"},
                 {"H('a')", "table absent"},
                 {"H('a', {})", "table given"},
                 {"K('a', nil)", "object absent"},
                 {"K('a')", "object absent"},
                 {"K('a', Thing.New())", "object given"},
                 {"P('a', nil)", "callback absent"},
                 {"P('a')", "callback absent"},
                 {"P(1)", "number"}};
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string("return ") + c.call).AsString(), c.result) << c.call;
    // Other values are still refused, and so are arguments beyond the parameters.
    EXPECT_NE(ErrorOf("local x = H('a', 5)").find("no overload of 'H' takes (string, number)"),
              std::string::npos);
    // Nil may stand for a parameter, but a third argument has none to fill, even when it is nil.
    EXPECT_NE(ErrorOf("local x = G('a', nil, nil)").find("no overload of 'G'"), std::string::npos);
}

TEST_F(LuaErrorTest, ArgumentConversionErrors) {
    state.Globals()
        .Function("Small", [](std::int8_t v) { return static_cast<int>(v); })
        .Function("List", [](std::vector<int> v) { return static_cast<int>(v.size()); })
        .Function("Names", [](std::map<std::string, int> m) { return static_cast<int>(m.size()); });
    // An int8_t ends at 127, so 300 is refused instead of wrapped. It has the right type, which is
    // why the message speaks of a number in range.
    EXPECT_EQ(ErrorOf("local x = Small(300)"),
              "[string \"test\"]:1: bad argument #1 to 'Small' (number in range expected, got "
              "number)");
    // The element is numbered as in Lua, from 1, so 'a' is element 2.
    EXPECT_EQ(ErrorOf("local x = List({1, 'a'})"),
              "[string \"test\"]:1: bad argument #1 to 'List' (element 2: number expected, got "
              "string)");
    // The value 1 sits under the integer key 1, and number keys are not converted to strings.
    EXPECT_EQ(ErrorOf("local x = Names({1})"),
              "[string \"test\"]:1: bad argument #1 to 'Names' (table with string keys expected)");
    // Unlike a LuaTable parameter, a vector has no absent state, so leaving it out is an error.
    EXPECT_EQ(ErrorOf("local x = List()"),
              "[string \"test\"]:1: bad argument #1 to 'List' (table expected, got no value)");
}

}  // namespace
}  // namespace corvanta::platform::lua::test
