#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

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

// Values that look like objects from some side: none passes as one, whatever the argument
// check finds out first.
TEST_F(LuaClassTest, ForeignUserdataAndLookalikesAreNotObjects) {
    auto p = std::make_shared<Panel>();
    state.SetGlobal("p", p);
    const struct {
        const char* value;
        const char* got;
    } cases[] = {
        {"io.stdout", "userdata"},
        {"newproxy(true)", "userdata"},
        {"setmetatable({}, getmetatable(p))", "table"},
        {"(function() local u = newproxy() debug.setmetatable(u, getmetatable(p)) return u end)()",
         "userdata"},
        {"require('cjson').null", "userdata"},
    };
    for (const auto& c : cases) {
        // Right after a good call, so the argument check has the panel's runtime at hand.
        EXPECT_EQ(
            ErrorOf(std::string("local ok = TakeWidget(p); local x = TakeWidget(") + c.value + ")"),
            std::string("[string \"test\"]:1: bad argument #1 to 'TakeWidget' (Widget "
                        "expected, got ") +
                c.got + ")")
            << c.value;
    }
    // Taking the metatable (and so the collector hook) off a host object is refused; other
    // values keep the debug library's behaviour.
    EXPECT_NE(ErrorOf("debug.setmetatable(p, nil)").find("cannot change the metatable"),
              std::string::npos);
    EXPECT_TRUE(Eval("local t = {} debug.setmetatable(t, {__index = {k = 1}}) return t.k == 1 "
                     "and getmetatable(p).__name == 'Panel'")
                    .AsBool());
    // The collector hook is reachable from scripts: foreign values are ignored, and an object
    // collected by hand is reported as such afterwards.
    EXPECT_NO_THROW(Eval("local gc = getmetatable(p).__gc; gc(io.stdout); gc(newproxy()); gc(3)"));
    Eval("getmetatable(p).__gc(p)");
    EXPECT_NE(ErrorOf("return TakeWidget(p)").find("got collected object"), std::string::npos);
    state.Collect();
}

// A class without properties answers its members through a plain table, which scripts can
// reach and write. Light userdata planted there (cjson.null is one, registry keys are others)
// must not be taken for the binding's own member records, in that class or in a class derived
// from it.
TEST_F(LuaClassTest, PlantedLightUserdataIsNotTakenForAMember) {
    struct Base {
        int M() const { return 1; }
    };
    struct Derived : Base {
        int p = 5;
    };
    state.Globals().Class<Base>("Base").Method("M", &Base::M);
    state.Globals().Class<Derived, Base>("Derived").Field("p", &Derived::p);
    Base b;
    Derived d;
    state.SetGlobal("b", &b);
    state.SetGlobal("d", &d);
    Eval(
        "local members = getmetatable(b).__index "
        "members.planted = require('cjson').null "
        "for k in pairs(debug.getregistry()) do "
        "  if type(k) == 'userdata' then members.key = k break end "
        "end");
    EXPECT_TRUE(Eval("return d.planted == b.planted and d.key == b.key and d.key ~= nil").AsBool());
    EXPECT_EQ(Eval("return d.p + d:M()").AsNumber(), 6);
    for (const char* code : {"b.planted = 1", "d.key = 1"})
        EXPECT_NE(ErrorOf(code).find("cannot assign to"), std::string::npos) << code;
}

// Objects made and collected in bulk, in two states used in turns, and after one of them
// closes: every call finds its own object, and collected blocks are forgotten.
TEST_F(LuaClassTest, ObjectChecksAcrossCollectionsAndStates) {
    const std::size_t before = state.Runtime().LiveObjects();
    Eval("objs = {} for i = 1, 3000 do objs[i] = Counter.Make(i) end");
    EXPECT_EQ(state.Runtime().LiveObjects(), before + 3000);
    Eval("for i = 1, 3000, 2 do objs[i] = nil end");
    state.Collect();
    state.Collect();
    EXPECT_EQ(state.Runtime().LiveObjects(), before + 1500);
    // New blocks reuse the collected addresses; the odd ones start at -i, the even ones at i.
    EXPECT_EQ(Eval("for i = 1, 3000, 2 do objs[i] = Counter.Make(-i) end "
                   "local s = 0 for i = 1, 3000 do s = s + objs[i]:Add(i) end return s")
                  .AsNumber(),
              2.0 * 1500 * 1501);

    auto other = std::make_unique<LuaState>();
    other->Globals().Class<Counter>("Counter").Method("Add", &Counter::Add);
    Counter mine, theirs;
    state.SetGlobal("c", &mine);
    other->SetGlobal("c", &theirs);
    for (int i = 0; i < 3; ++i) {
        Eval("c:Add(1)");
        other->DoString("c:Add(10)");
    }
    EXPECT_EQ(mine.n, 3);
    EXPECT_EQ(theirs.n, 30);
    other.reset();
    auto w = std::make_shared<Widget>();
    state.SetGlobal("w", w);
    EXPECT_EQ(Eval("c:Add(1) return w:Twice(2)").AsNumber(), 4);
    w->destroyed = true;
    EXPECT_NE(ErrorOf("return w:Twice(2)").find("attempt to use a destroyed Widget"),
              std::string::npos);
}

// The address set against a reference set under random inserts and removals, including runs
// that wrap around the end of the table.
TEST(AddressSetTest, AgreesWithAReferenceSet) {
    std::mt19937 random(7);
    std::vector<long> pool(5000);
    AddressSet set;
    std::unordered_set<const void*> reference;
    for (int step = 0; step < 40000; ++step) {
        const void* p = &pool[random() % pool.size()];
        if (random() % 3 == 0) {
            set.Erase(p);
            reference.erase(p);
        } else {
            set.Insert(p);
            reference.insert(p);
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(set.Size(), reference.size());
            for (const long& q : pool)
                ASSERT_EQ(set.Contains(&q), reference.count(&q) == 1) << step;
        }
    }
    for (const long& q : pool) set.Erase(&q);
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_FALSE(set.Contains(&pool[0]));
}

}  // namespace
}  // namespace corvanta::platform::lua::test
