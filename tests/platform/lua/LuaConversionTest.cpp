/*
 * Checks how C++ values turn into Lua values and back. Many tests send a value through a Lua
 * function that returns its arguments and compare what comes out; others publish a value as a
 * global and let a script look at it, which shows the form it takes inside Lua. Dynamic values,
 * math types and C++ callables are covered as well as scalars and containers. Scripts run through
 * the shared fixture's Eval and ErrorOf.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "LuaTestFixture.h"

namespace corvanta::platform::lua::test {
namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

class LuaConversionTest : public LuaTest {
  protected:
    // Pushes `v`, hands it to Lua's identity function and reads it back as T.
    template <class T>
    T RoundTrip(const T& v) {
        LuaFunction id = Eval("return function(...) return ... end").AsFunction();
        return id.Invoke<T>(v);
    }
};

TEST_F(LuaConversionTest, ScalarsStringsAndBytesRoundTrip) {
    EXPECT_EQ(RoundTrip(-7), -7);
    // 2^40 does not fit in 32 bits, so a conversion that went through a 32-bit int would lose it.
    EXPECT_EQ(RoundTrip(std::int64_t{1} << 40), std::int64_t{1} << 40);
    EXPECT_FLOAT_EQ(RoundTrip(2.5f), 2.5f);
    EXPECT_EQ(RoundTrip(true), true);
    // The explicit length 3 keeps the embedded zero; built from the bare literal, the string would
    // end at "a".
    EXPECT_EQ(RoundTrip(std::string("a\0b", 3)), std::string("a\0b", 3));
    const std::vector<std::uint8_t> bytes{0, 1, 0, 255, 0};
    EXPECT_EQ(RoundTrip(bytes), bytes);
    // Byte strings keep their zeros on the Lua side too.
    state.SetGlobal("b", bytes);
    // Lua counts bytes from 1, so b:byte(4) reads bytes[3], which is 255.
    EXPECT_EQ(Eval("return #b .. ':' .. b:byte(4)").AsString(), "5:255");
    EXPECT_EQ(RoundTrip(std::optional<int>()), std::nullopt);
    EXPECT_EQ(RoundTrip(std::optional<int>(3)), 3);
}

TEST_F(LuaConversionTest, NestedContainersRoundTrip) {
    const std::map<std::string, std::vector<int>> nested{{"a", {1, 2}}, {"b", {}}, {"c", {3}}};
    EXPECT_EQ(RoundTrip(nested), nested);
    const std::vector<std::unordered_map<std::string, std::string>> list{{{"k", "v"}}, {}};
    EXPECT_EQ(RoundTrip(list), list);
    state.SetGlobal("t", nested);
    // Vectors arrive as tables indexed from 1: 2 + 3 + 0 = 5. The empty vector must be an empty
    // table, since taking the length of nil would raise.
    EXPECT_EQ(Eval("return t.a[2] + t.c[1] + #t.b").AsNumber(), 5);
}

TEST_F(LuaConversionTest, DynamicValues) {
    auto r = state.DoString("return nil, true, 1.5, 's', {}, print, coroutine.create(print)");
    ASSERT_EQ(r.size(), 7u);
    using T = LuaValue::Type;
    // Same order as the values returned above. The leading nil counts as a result, and a coroutine
    // has no type of its own, so it reports Other.
    const T types[] = {T::Nil, T::Boolean, T::Number, T::String, T::Table, T::Function, T::Other};
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].GetType(), types[i]) << i;
    // Values go back into Lua as the same objects.
    state.SetGlobal("v", r[4]);
    EXPECT_TRUE(state.GetGlobal<LuaValue>("v") == r[4]);
}

TEST_F(LuaConversionTest, MathTypesAreTablesWithTheRegisteredMetatables) {
    // The metatable is registered under the type's name before the push below, so that the pushed
    // vector carries it. V3 is a global to let the next script compare identity.
    Eval(
        "local rt = require('native.runtime')\n"
        "V3 = {__index = {Length = function(v) return math.sqrt(v.x*v.x + v.y*v.y + v.z*v.z) "
        "end}}\n"
        "rt.setvaluetype('Vector3', V3)");
    state.SetGlobal("v", Vector3(3, 4, 0));
    EXPECT_EQ(Eval("return getmetatable(v) == V3 and v:Length()").AsNumber(), 5);
    EXPECT_EQ(Eval("return require('native.runtime').typename(v)").AsString(), "Vector3");
    // Read back from any table with the fields; missing optional fields take their defaults.
    const Vector3 v = RoundTrip(Vector3(1, 2, 3));
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.z, 3);
    const Color c =
        Eval("return function() return {r = 1, g = 0.5, b = 0} end").AsFunction().Invoke<Color>();
    EXPECT_EQ(c.a, 1.0f);
    const Quaternion q = RoundTrip(Quaternion(0, 0, 0, 1));
    EXPECT_EQ(q.w, 1.0f);
    const Vector2 v2 = RoundTrip(Vector2(5, 6));
    EXPECT_EQ(v2.y, 6);
    // The table has only the key x, so key 1 reads nil, which is no Vector3 and must throw rather
    // than give a zero vector.
    EXPECT_THROW(Eval("return {x = 1}").AsTable().Get<Vector3>(1), LuaException);
}

TEST_F(LuaConversionTest, CppCallablesBecomeLuaFunctions) {
    int calls = 0;
    std::function<int(int, int)> add = [&calls](int a, int b) {
        ++calls;
        return a + b;
    };
    state.SetGlobal("add", add);
    // 5 + 2 = 7, with each call reaching the C++ function once.
    EXPECT_EQ(Eval("return add(2, 3) + add(1, 1)").AsNumber(), 7);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(ErrorOf("local x = add('a', 1)").find("bad argument #1"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::platform::lua::test
