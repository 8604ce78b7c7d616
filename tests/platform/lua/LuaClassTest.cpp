#include <memory>
#include <string>

#include "LuaTestFixture.h"

namespace corvanta::platform::lua::test {
namespace {

// An engine-style object: owned elsewhere, reports destruction.
class Widget : public std::enable_shared_from_this<Widget> {
  public:
    virtual ~Widget() = default;
    bool IsDestroyed() const { return destroyed; }
    int Value() const { return value; }
    void SetValue(int v) { value = v; }
    int Twice(int k) const { return 2 * k + value; }
    bool destroyed = false;
    int value = 0;
};

class Button : public Widget {
  public:
    std::string label = "ok";
    std::string Label() const { return label; }
};

class Panel : public Widget {};

// A plain host object, shared with Lua or borrowed.
struct Counter {
    int n = 0;
    int Add(int k) { return n += k; }
    static int instances;
    Counter() { ++instances; }
    Counter(const Counter& o) : n(o.n) { ++instances; }
    ~Counter() { --instances; }
};
int Counter::instances = 0;

class LuaClassTest : public LuaTest {
  protected:
    LuaClassTest() {
        auto m = state.Module("Corvanta");
        m.Class<Widget>("Widget")
            .Method("Twice", &Widget::Twice)
            .Property("value", &Widget::Value, &Widget::SetValue);
        m.Class<Button, Widget>("Button")
            .Method("Label", &Button::Label)
            .Field("label", &Button::label);
        m.Class<Panel, Widget>("Panel");
        state.Globals()
            .Class<Counter>("Counter")
            .Constructor<>()
            .Method("Add", &Counter::Add)
            .Field("n", &Counter::n)
            .Static("Make", [](int n) {
                auto c = std::make_shared<Counter>();
                c->n = n;
                return c;
            });
        state.Globals()
            .Function("TakeWidget", [](Widget& w) { return w.Value(); })
            .Function("TakeButton", [](Button* b) { return b ? b->Label() : std::string("nil"); })
            .Function("Same", [](Widget* a, Widget* b) { return a == b; });
    }
};

TEST_F(LuaClassTest, OneObjectIsOneUserdataAcrossBaseAndDerivedPushes) {
    auto b = std::make_shared<Button>();
    state.SetGlobal("a", static_cast<Widget*>(b.get()));
    state.SetGlobal("b", b.get());
    state.SetGlobal("c", b);
    EXPECT_TRUE(Eval("return a == b and b == c").AsBool());
    // Pushed as a base pointer, it still answers as the derived class.
    EXPECT_EQ(Eval("return a:Label()").AsString(), "ok");
    EXPECT_EQ(Eval("return require('native.runtime').typename(a)").AsString(), "Button");
    EXPECT_TRUE(Eval("return Same(a, b)").AsBool());
}

TEST_F(LuaClassTest, LuaDoesNotKeepEngineObjectsAlive) {
    auto b = std::make_shared<Button>();
    std::weak_ptr<Button> weak = b;
    state.SetGlobal("b", b);
    b.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(ErrorOf("local s = b:Label()"),
              "[string \"test\"]:1: attempt to use a destroyed Button");
    EXPECT_TRUE(Eval("return require('native.runtime').isnull(b)").AsBool());
}

TEST_F(LuaClassTest, DestroyedObjectRaisesForMethodsPropertiesAndArguments) {
    auto w = std::make_shared<Widget>();
    state.SetGlobal("w", w);
    w->destroyed = true;
    for (const char* code :
         {"return w:Twice(1)", "return w.value", "w.value = 3", "return TakeWidget(w)"}) {
        EXPECT_NE(ErrorOf(code).find("attempt to use a destroyed Widget"), std::string::npos)
            << code;
    }
    // Catchable in Lua.
    EXPECT_FALSE(Eval("return pcall(function() return w.value end)").AsBool());
}

TEST_F(LuaClassTest, CollectedUserdataReleasesSharedHostObjects) {
    Counter::instances = 0;
    Eval("local c = Counter.New(); c:Add(5); c = nil");
    state.Collect();
    state.Collect();
    EXPECT_EQ(Counter::instances, 0);
    EXPECT_EQ(Eval("local c = Counter.Make(3); c:Add(4); return c.n").AsNumber(), 7);
    EXPECT_EQ(Eval("local c = Counter.Make(3); c.n = 10; return c:Add(1)").AsNumber(), 11);
}

TEST_F(LuaClassTest, CollectedUserdataIsMadeAnewForTheSameObject) {
    auto w = std::make_shared<Widget>();
    state.SetGlobal("w", w);
    Eval("w = nil");
    state.Collect();
    state.SetGlobal("w", w);
    w->value = 4;
    EXPECT_EQ(Eval("return w.value").AsNumber(), 4);
}

TEST_F(LuaClassTest, WrongTypesGiveBadArgumentMessages) {
    auto p = std::make_shared<Panel>();
    state.SetGlobal("p", p);
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"local x = TakeButton(p)", "bad argument #1 to 'TakeButton' (Button expected, got Panel)"},
        {"local x = TakeWidget(3)",
         "bad argument #1 to 'TakeWidget' (Widget expected, got number)"},
        {"local x = p:Twice('x')", "bad argument #1 to 'Twice' (number expected, got string)"},
        {"local x = Corvanta.Widget.Twice(5, 1)",
         "bad argument #1 to 'Twice' (Widget expected, got number)"},
        {"local x = p.Twice(5, 1)", "bad argument #1 to 'Twice' (Widget expected, got number)"},
        {"p.nothing = 1", "field or property 'nothing' does not exist in 'Panel'"},
        {"p.value = 'x'", "bad value for property 'value' (number expected, got string)"},
    };
    // Tail calls are avoided: like Lua's own messages, the method adjustment needs the caller.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.code), std::string("[string \"test\"]:1: ") + c.message) << c.code;
    EXPECT_EQ(Eval("return TakeButton(nil)").AsString(), "nil");
}

TEST_F(LuaClassTest, BorrowedObjectsAndInheritedMembers) {
    Button b;
    auto owner = std::shared_ptr<Button>(&b, [](Button*) {});
    state.SetGlobal("b", &b);
    EXPECT_EQ(Eval("b.value = 6; b.label = 'go'; return b:Twice(1) .. b:Label()").AsString(),
              "8go");
    EXPECT_EQ(b.label, "go");
    Counter c;
    state.SetGlobal("c", &c);
    Eval("c:Add(2); c:Add(3)");
    EXPECT_EQ(c.n, 5);
}

}  // namespace
}  // namespace corvanta::platform::lua::test
