// Util's values, collections, scene-object helpers and tween shortcuts, from C++ and from Lua.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "boot/HostLuaClasses.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Random.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/tween/TweenSystem.h"
#include "scripting/Util.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
namespace fs = std::filesystem;
using platform::lua::LuaException;
using platform::lua::LuaValue;

// Components for the replace and lookup helpers; the dispatcher stands in for the map's.
class Marker : public eng::Behaviour {
    // Scripts name this type 'Marker'; the fixture registers it with ComponentRegistry so that
    // AddComponent and Util.Add can create it from that text.
    CORVANTA_COMPONENT(Marker, eng::Behaviour)
};
// Carries its type name by hand instead of through the macro. Util cannot know this class, so
// GetTouchDispacher can find it by the name 'LuaTouchDispatcher' alone; with another name the
// dispatcher test would get null throughout.
class TouchDispatcherStandIn : public eng::Behaviour {
  public:
    static constexpr const char* kTypeName = "LuaTouchDispatcher";
    const char* TypeName() const override { return kTypeName; }
};

// Halves go to the even neighbour for numbers and texts alike: 2.5 gives 2, 3.5 gives 4, "12.5"
// gives 12 and "13.5" gives 14. Blanks around a text, a plus sign and an exponent are accepted.
// 2147483647.4 must pass, so the 32-bit limit applies to the rounded value, not to the input.
TEST(UtilValues, IntegerConversions) {
    struct Case {
        LuaValue in;
        long long expected;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999, 2},
        {7.0, 7},
        {"12", 12},
        {" -7 ", -7},
        {"+3", 3},
        {"12.5", 12},
        {"13.5", 14},
        {"1e3", 1000},
        {2147483647.4, 2147483647},
    };
    // Int and Long share the table because each expected value fits both types.
    for (const auto& c : cases) {
        EXPECT_EQ(Util::Int(c.in), c.expected) << c.in.AsString() << c.in.AsNumber();
        EXPECT_EQ(Util::Long(c.in), c.expected) << c.in.AsString() << c.in.AsNumber();
    }
    // Integer texts are read exactly, past what a double holds.
    EXPECT_EQ(Util::Long("9007199254740993"), 9007199254740993LL);
    // The lowest 64-bit value has no positive counterpart, so reading the digits first and
    // negating afterwards would overflow here.
    EXPECT_EQ(Util::Long("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Util::Long(5e12), 5000000000000LL);

    // What is not a number raises invalid_argument, while a number that is too large raises
    // out_of_range further down; neither exception derives from the other, so the two cases cannot
    // be mixed up. "0x10" and "inf" are listed because the C library's strtod would accept them,
    // and "1 2" because a parser that stops at the first number would return 1.
    for (const LuaValue& bad :
         {LuaValue(), LuaValue(true), LuaValue("abc"), LuaValue(""), LuaValue("0x10"),
          LuaValue("inf"), LuaValue("1 2"), LuaValue(std::nan(""))}) {
        EXPECT_THROW(Util::Int(bad), std::invalid_argument) << bad.AsString();
        EXPECT_THROW(Util::Long(bad), std::invalid_argument) << bad.AsString();
        EXPECT_THROW(Util::Float(bad), std::invalid_argument) << bad.AsString();
    }
    // One past the largest 32-bit value, and on the next line one below the smallest.
    EXPECT_THROW(Util::Int(2147483648.0), std::out_of_range);
    EXPECT_THROW(Util::Int("-2147483649"), std::out_of_range);
    // This text is 2 to the power of 63, one more than the largest 64-bit value.
    EXPECT_THROW(Util::Long("9223372036854775808"), std::out_of_range);
    EXPECT_THROW(Util::Long(1e19), std::out_of_range);
}

// 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 hundredths go to 12 and 37.5 to
// 38. "2.345" is no tie, since the nearest float lies slightly above it, at about 2.34500003, and
// so it goes up to 2.35.
TEST(UtilValues, FloatRoundsToTwoDecimalsTiesToEven) {
    struct Case {
        LuaValue in;
        double expected;
    } cases[] = {
        {0.125, 0.12},
        {0.375, 0.38},
        {-0.125, -0.12},
        {2.0, 2.0},
        {"2.345", 2.35},
        // 1.005 is a little below 1.005 as a float, so it is no tie.
        {1.005, 1.0},
        {0.994, 0.99},
        {"7", 7.0},
    };
    // The comparison is exact and in double. A result still carrying float error, such as 0.12f
    // widened to double, would not equal 0.12.
    for (const auto& c : cases)
        EXPECT_EQ(Util::Float(c.in), c.expected) << c.in.AsString() << c.in.AsNumber();
    // A double holds 1e39, but the largest float is about 3.4e38.
    EXPECT_THROW(Util::Float(1e39), std::out_of_range);
}

TEST(UtilValues, RandomUidAndTime) {
    // A fixed seed makes the draws below the same on each run.
    eng::Random::InitState(3);
    // The integer overload leaves out its upper bound, so 1 is the sole possible result for the
    // range 1 to 2.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Util::Random(1, 2), 1);
    for (int i = 0; i < 100; ++i) {
        // The f suffixes select the float overload, where a draw equal to the upper bound is
        // allowed.
        const float f = Util::Random(1.0f, 2.0f);
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 2.0f);
    }
    // Uid returns what follows the last underscore, so "a_b_c" gives "c" and "trail_" gives an
    // empty text. Without an underscore the input comes back whole.
    struct Case {
        const char* in;
        const char* out;
    } uids[] = {{"abc", "abc"}, {"a_b_c", "c"}, {"1001_23", "23"}, {"trail_", ""}, {"", ""}};
    for (const auto& c : uids) EXPECT_EQ(Util::Uid(c.in), c.out) << c.in;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The two clocks are read one after the other, so up to a second of difference is accepted.
    EXPECT_LE(std::llabs(Util::GetTime() - now), 1000);
}

// A headless engine with a started Lua state carrying every host class.
class UtilLuaTest : public test::EngineTest {
  protected:
    // The order matters: the loader gets its folder and is attached before the state starts, and
    // the last line reads Corvanta.Util, which must exist by then. The short global Util is what
    // the scripts in these tests use.
    UtilLuaTest() {
        eng::ComponentRegistry::Register<Marker>();
        loader.SetSupportFolder((test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(lua);
        lua.Start();
        RegisterHostLuaClasses(lua);
        lua.DoString("Util = Corvanta.Util", "setup");
    }
    // Runs a chunk and returns its first result, or nil when it returns nothing. Errors are not
    // caught here, so a failed assert inside a script leaves as a LuaException and fails the test.
    LuaValue Eval(const std::string& code) {
        auto r = lua.DoString(code, "test");
        return r.empty() ? LuaValue() : r.front();
    }
    // Returns the script's error message, or "no error" when the chunk ran through. Tests compare
    // with that text where only the refusal matters and not its wording.
    std::string ErrorOf(const std::string& code) {
        try {
            lua.DoString(code, "test");
        } catch (const LuaException& e) {
            return e.Message();
        }
        return "no error";
    }
    template <class T>
    void Global(const std::string& name, T* value) {
        lua.SetGlobal(name, value);
    }

    // Declared before the Lua state, so it is destroyed after it: members go in reverse order, and
    // the state never outlives the loader attached to it.
    platform::lua::LuaFileLoader loader;
    platform::lua::LuaState lua;
};

TEST_F(UtilLuaTest, ValuesFromScripts) {
    // 3.5 rounds to 4 and the text '2' gives 2, hence 6.
    EXPECT_EQ(Eval("return Util.Int(3.5) + Util.Int('2')").AsNumber(), 6);
    EXPECT_EQ(Eval("return Util.Float(0.125)").AsNumber(), 0.12);
    EXPECT_EQ(Eval("return Util.Float(0.375)").AsNumber(), 0.38);
    // Printing shows whether the value is a proper double: 0.12 held as a float and widened would
    // print as 0.1199999973 or similar.
    EXPECT_EQ(Eval("return tostring(Util.Float('0.125'))").AsString(), "0.12");
    // A script picks the draw by its arguments: whole numbers give the integer draw without the
    // upper bound, fractional ones the float draw. No whole number lies between 1.5 and 1.75, so
    // an integer draw could not pass the last check.
    EXPECT_EQ(Eval(R"(
        for i = 1, 50 do assert(Util.Random(1, 2) == 1) end
        local f = Util.Random(1.5, 1.75)
        return f >= 1.5 and f <= 1.75 and f ~= math.floor(f))")
                  .AsBool(),
              true);
    EXPECT_EQ(Eval("return Util.Uid('player_9_42')").AsString(), "42");
    EXPECT_NE(ErrorOf("Util.Int('twelve')").find("'twelve' is not a number or a numeric text"),
              std::string::npos);
    EXPECT_NE(ErrorOf("Util.Int({})"), "no error");
    // The bound lies in the year 2020 when counted in milliseconds; a time in seconds would be
    // about a thousand times too small.
    EXPECT_GT(Eval("return Util.GetTime()").AsNumber(), 1.6e12);
}

TEST_F(UtilLuaTest, CollectionsFromScripts) {
    // Indices start at 0, so Insert(0, 'z') puts z in front and 'b' ends at index 2. The string
    // list refuses the number 5 instead of turning it into '5'. ListStringToList makes a separate
    // list: two entries added to it bring it to 5 while the source stays at 3.
    EXPECT_EQ(Eval(R"(
        local names = Util.ListString()
        names:Add('a'); names:Add('b'); names:Insert(0, 'z')
        assert(names.Count == 3 and names:Get(0) == 'z' and names:IndexOf('b') == 2)
        local ok = pcall(names.Add, names, 5)
        assert(not ok, 'a list of strings refuses numbers')
        local objects = Util.ListStringToList(names)
        objects:Add(5); objects:Add({1})
        assert(names.Count == 3 and objects.Count == 5 and not objects.isStringList)
        assert(not pcall(names.Get, names, 3), 'out of range')
        return table.concat(names:ToTable(), ','))")
                  .AsString(),
              "z,a,b");

    // Set overwrites and Add refuses a present key, so gold ends at 7, and 7 - 2 gives the 5 in
    // the result. 1.5 is refused rather than rounded. The keys come back in the order in which
    // they were first put in.
    EXPECT_EQ(Eval(R"(
        local ints = Util.NewIntDict()
        ints:Add('gold', 5); ints:Set('gold', 7); ints:Set('wood', -2)
        assert(not pcall(ints.Set, ints, 'half', 1.5))
        assert(not pcall(ints.Set, ints, 'text', 'x'))
        assert(not pcall(ints.Add, ints, 'gold', 1), 'Add refuses a present key')
        local strings = Util.NewStringDict()
        strings:Set('k', 'v')
        assert(not pcall(strings.Set, strings, 'n', 1))
        return ints:Get('gold') + ints:Get('wood') .. ' ' .. table.concat(ints:Keys(), ','))")
                  .AsString(),
              "5 gold,wood");

    // Entries of an object dictionary: as they are, or as lists.
    EXPECT_EQ(Eval(R"(
        local d = Corvanta.UtilDict.New()
        local list = Util.ListString(); list:Add('x')
        d:Set('list', list); d:Set('table', {'p', 'q'}); d:Set('n', 3)
        assert(Util.GetListFromDict(d, 'list') == list)
        local fromTable = Util.GetListFromDict(d, 'table')
        assert(fromTable.Count == 2 and fromTable:Get(1) == 'q')
        assert(Util.GetObjectFromDict(d, 'n') == 3)
        return Util.GetObjectFromDict(d, 'list') == list)")
                  .AsBool(),
              true);
    // A missing key is an error that names the key, not a nil the script might overlook.
    EXPECT_NE(ErrorOf("Util.GetObjectFromDict(Corvanta.UtilDict.New(), 'none')")
                  .find("the key 'none' is not in the dictionary"),
              std::string::npos);
    EXPECT_NE(ErrorOf("Util.GetListFromDict(Util.NewStringDict(), 'none')"), "no error");
    // The number 3 is readable through GetObjectFromDict, but it is neither a list nor a table, so
    // there is nothing to build a list from.
    EXPECT_NE(ErrorOf("local d = Corvanta.UtilDict.New(); d:Set('n', 3); "
                      "Util.GetListFromDict(d, 'n')")
                  .find("the entry 'n' is not a list"),
              std::string::npos);
}

TEST_F(UtilLuaTest, ChildPeerAndClearChild) {
    eng::SceneObject* root = eng::SceneObject::Create("root");
    eng::SceneObject* a = eng::SceneObject::Create("a");
    eng::SceneObject* b = eng::SceneObject::Create("b");
    eng::SceneObject* c = eng::SceneObject::Create("c");
    a->GetTransform()->SetParent(root->GetTransform());
    b->GetTransform()->SetParent(root->GetTransform());
    c->GetTransform()->SetParent(a->GetTransform());
    // A slash in the path goes down one level: from root to a, then to its child c.
    EXPECT_EQ(Util::Child(root, "a/c"), c);
    EXPECT_EQ(Util::Child(root->GetTransform(), "b"), b);
    EXPECT_EQ(Util::Child(root, "x"), nullptr);
    // The cast is needed because Child also accepts a Transform, and a bare nullptr would fit both
    // overloads.
    EXPECT_EQ(Util::Child(static_cast<eng::SceneObject*>(nullptr), "a"), nullptr);
    // Peer searches below the parent of the object it is given. An object therefore also finds
    // itself by its own name, as c does on the next line.
    EXPECT_EQ(Util::Peer(a, "b"), b);
    EXPECT_EQ(Util::Peer(c->GetTransform(), "c"), c);
    // A root has no parent to look under: nothing rather than a fault.
    EXPECT_EQ(Util::Peer(root, "a"), nullptr);

    Global("root", root);
    EXPECT_TRUE(Eval("return Util.Child(root, 'a/c').name == 'c' and Util.Peer(root, 'a') == nil "
                     "and Util.Child(nil, 'a') == nil and Util.Child(root.transform, 'b') ~= nil")
                    .AsBool());

    // Inside a frame the children go at its end; from the last to the first.
    std::vector<std::string> order;
    // Writes its owner's name to the shared list on destruction, which makes the order of removal
    // visible. The list is declared outside and must live until the step below has run.
    struct Recorder : eng::Component {
        std::vector<std::string>* order = nullptr;
        void OnDestroy() override { order->push_back(Owner()->Name()); }
    };
    for (eng::SceneObject* o : {a, b}) o->AddComponent<Recorder>()->order = &order;
    // The zero delay makes ClearChild run within the next frame instead of right here, so the test
    // covers removal at the frame's end. b was added after a and goes first.
    engine->Invoke([&] { Util::ClearChild(root->GetTransform()); }, 0.0f);
    Step();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(root->GetTransform()->ChildCount(), 0);
    // Null is accepted and does nothing.
    Util::ClearChild(nullptr);
}

TEST_F(UtilLuaTest, GetAndAddComponents) {
    eng::SceneObject* root = eng::SceneObject::Create("root");
    eng::SceneObject* child = eng::SceneObject::Create("child");
    child->GetTransform()->SetParent(root->GetTransform());
    Marker* m = child->AddComponent<Marker>();
    EXPECT_EQ(Util::Get<Marker>(root, "child"), m);
    EXPECT_EQ(Util::Get<Marker>(root->GetTransform(), "child"), m);
    EXPECT_EQ(Util::Get<Marker>(static_cast<eng::SceneObject*>(nullptr), "child"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(root, "none"), nullptr);
    // Through a Component the lookup is stricter: a null component or a missing child throws, as
    // the next two checks show, where the SceneObject overload returns null.
    EXPECT_EQ(Util::Get<Marker>(static_cast<eng::Component*>(root->GetTransform()), "child"), m);
    EXPECT_THROW(Util::Get<Marker>(static_cast<eng::Component*>(nullptr), "child"),
                 std::invalid_argument);
    EXPECT_THROW(Util::Get<Marker>(static_cast<eng::Component*>(m), "none"), std::invalid_argument);

    // Add replaces every component of the type by one new one.
    child->AddComponent<Marker>();
    // Two markers are on the child now, so Add has to remove more than the first one it meets.
    ASSERT_EQ(child->GetComponents<Marker>().size(), 2u);
    Marker* fresh = Util::Add<Marker>(child);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(child->GetComponents<Marker>(), std::vector<Marker*>{fresh});
    EXPECT_EQ(Util::Add<Marker>(nullptr), nullptr);

    Global("root", root);
    // The script sees the same rules: nil as the object gives nil, while a component with a
    // missing child raises an error. An unknown type name gives nil and a logged warning, but
    // 'Transform' is refused with an error.
    EXPECT_TRUE(Eval(R"(
        local child = Util.Child(root, 'child')
        child:AddComponent('Marker')
        local added = Util.Add(child, 'Marker')
        assert(#child:GetComponents('Marker') == 1 and child:GetComponent('Marker') == added)
        assert(Util.Get(root, 'child', 'Marker') == added)
        assert(Util.Get(root.transform, 'child', 'Marker') == added)
        assert(Util.Get(nil, 'child', 'Marker') == nil)
        assert(not pcall(Util.Get, added, 'nothing', 'Marker'))
        assert(Util.Add(child, 'NoSuchType') == nil)
        return not pcall(Util.Add, child, 'Transform'))")
                    .AsBool());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "no component type 'NoSuchType'"));
}

TEST_F(UtilLuaTest, BuiltInResourcesByPath) {
    test::TempDir data;
    fs::create_directories(data.path() / "Resources/Texts");
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // loaded.
    std::ofstream(data.path() / "Resources/Texts/hello.txt") << "hi";
    // Resources are looked up below the data path, and the paths used afterwards leave out both
    // 'Resources/' and the file extension.
    eng::Application::SetDataPath(data.str());
    auto text = std::dynamic_pointer_cast<eng::TextAsset>(
        Util::LoadAsset("TextAsset", "Texts/hello", true, false));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "hi");
    EXPECT_EQ(Util::LoadAllAsset("", "Texts/hello", false, false).size(), 1u);
    // Comparing shared pointers compares addresses, so this load must return the very object
    // loaded first and not a second copy.
    EXPECT_EQ(Util::LoadSubAsset("", "Texts/hello", "hello", false, false), text);
    EXPECT_EQ(Util::LoadSubAsset("", "Texts/hello", "other", false, false), nullptr);
    // The file exists but is no texture: a type that does not match gives null, not an error.
    EXPECT_EQ(Util::LoadAsset("Texture2D", "Texts/hello", false, false), nullptr);
    // Scripts pass the path first and the type last, the reverse of the C++ order.
    EXPECT_EQ(
        Eval("return Util.LoadAsset('Texts/hello', false, false, 'TextAsset').text").AsString(),
        "hi");
    // A missing path gives an empty table, so a script can loop over the result without a nil
    // check.
    EXPECT_EQ(Eval("return #Util.LoadAllAsset('Texts/missing')").AsNumber(), 0);
}

TEST_F(UtilLuaTest, FieldCheckerAndTouchDispatcher) {
    eng::SceneObject* o = eng::SceneObject::Create("o");
    Global("o", o);
    // The answer is true only for a host object's property that has a value at the moment. A nil
    // value, an unknown name, a method, a plain Lua table and nil itself all give false.
    EXPECT_TRUE(Eval("return Util.GetFieldChecker(o.transform, 'position')").AsBool());
    EXPECT_FALSE(Eval("return Util.GetFieldChecker(o.transform, 'parent')").AsBool());  // nil
    EXPECT_FALSE(Eval("return Util.GetFieldChecker(o.transform, 'noSuchField')").AsBool());
    EXPECT_FALSE(Eval("return Util.GetFieldChecker(o.transform, 'SetParent')").AsBool());
    EXPECT_FALSE(Eval("return Util.GetFieldChecker({position = 1}, 'position')").AsBool());
    EXPECT_FALSE(Eval("return Util.GetFieldChecker(nil, 'position')").AsBool());

    EXPECT_EQ(Util::GetTouchDispacher(), nullptr);
    eng::SceneObject* map = eng::SceneObject::Create("mapMgr");
    EXPECT_EQ(Util::GetTouchDispacher(), nullptr);  // the map object without a dispatcher
    auto* dispatcher = map->AddComponent<TouchDispatcherStandIn>();
    EXPECT_EQ(Util::GetTouchDispacher(), dispatcher);
    // A successful lookup is kept in luaTouch, and the next call returns the same dispatcher.
    EXPECT_EQ(Util::luaTouch.Get(), dispatcher);
    EXPECT_EQ(Util::GetTouchDispacher(), dispatcher);
    EXPECT_TRUE(Eval("local d = Util.GetTouchDispacher(); return d ~= nil and d == "
                     "Util.GetTouchDispacher()")
                    .AsBool());
    // A dispatcher below another object of that name is not the map's.
    eng::Object::Destroy(map);
    // The kept handle must not bring back the destroyed dispatcher, so the lookup ends in null
    // again.
    EXPECT_EQ(Util::GetTouchDispacher(), nullptr);
    eng::SceneObject* holder = eng::SceneObject::Create("holder");
    eng::SceneObject* nested = eng::SceneObject::Create("mapMgr");
    nested->GetTransform()->SetParent(holder->GetTransform());
    nested->AddComponent<TouchDispatcherStandIn>();
    EXPECT_EQ(Util::GetTouchDispacher(), nullptr);
}

// The expected numbers follow from steps of 0.02 seconds: ten steps are 0.2 seconds of each tween.
TEST_F(UtilLuaTest, TweenShortcutsFromScripts) {
    eng::SceneObject* o = eng::SceneObject::Create("o");
    auto* camera = eng::SceneObject::Create("camera")->AddComponent<eng::Camera>();
    camera->SetOrthographicSize(10);
    Global("o", o);
    Global("camera", camera);
    Eval(R"(
        updates, completions = 0, 0
        move = Util.DOMove(o.transform, Vector3.New(4, 0, 0), 1, function() updates = updates + 1 end)
        move:OnComplete(function() completions = completions + 1 end)
        assert(move.ease == Corvanta.Ease.Linear and move.duration == 1)
        size = Util.DOOrthoSize(camera, 6, 0.4, nil)
        spin = Util.DORotate(o.transform, Vector3.New(0, 0, 350), 0.5)
    )");
    // After 0.2 seconds the move has done 4 * 0.2 = 0.8. The camera is halfway through its 0.4
    // seconds, from 10 to 8. The rotation to 350 degrees takes the short way of -10 degrees, and
    // 40 percent of that is -4.
    Step(10);
    EXPECT_NEAR(o->GetTransform()->Position().x, 0.8f, 1e-4f);
    EXPECT_NEAR(camera->OrthographicSize(), 8.0f, 1e-4f);
    EXPECT_LT(
        eng::Quaternion::Angle(o->GetTransform()->Rotation(), eng::Quaternion::Euler(0, 0, -4)),
        0.01f);
    EXPECT_EQ(Eval("return updates").AsNumber(), 10);

    // Complete by target: at the end at once, no completion callbacks; then nothing is left.
    EXPECT_EQ(Eval("return Util.DOComplete(o.transform)").AsNumber(), 2);
    EXPECT_NEAR(o->GetTransform()->Position().x, 4.0f, 1e-4f);
    EXPECT_EQ(Eval("return completions").AsNumber(), 0);
    EXPECT_FALSE(Eval("return move.isActive").AsBool());
    EXPECT_EQ(Eval("return Util.DOKill(o.transform, false)").AsNumber(), 0);
    // Killing without completing leaves the camera where it was, at 8 and not at the end value 6.
    EXPECT_EQ(Eval("return Util.DOKill(camera)").AsNumber(), 1);
    EXPECT_NEAR(camera->OrthographicSize(), 8.0f, 1e-4f);

    // Kill with complete: the end value, and the count.
    Eval(R"(
        Util.DOScale(o.transform, Vector3.New(2, 2, 2), 1, nil)
        Util.DOBlendableMoveBy(o.transform, Vector3.New(0, 1, 0), 1, true)
        Util.DOBlendableMoveBy(o.transform, Vector3.New(0, 2, 0), 1)
        Util.DOBlendableRotateBy(o.transform, Vector3.New(0, 0, 90), 1)
    )");
    // Stops the tweens partway, so that the end values below can come only from completing them.
    Step(5);
    // Four tweens are completed and counted. The two blendable moves add up instead of replacing
    // each other, so y ends at 1 + 2 = 3.
    EXPECT_EQ(Eval("return Util.DOKill(o.transform, true)").AsNumber(), 4);
    EXPECT_EQ(o->GetTransform()->LocalScale(), eng::Vector3(2, 2, 2));
    EXPECT_NEAR(o->GetTransform()->Position().y, 3.0f, 1e-4f);
    EXPECT_EQ(platform::tween::TweenSystem::Current().ActiveCount(), 0);
}

TEST_F(UtilLuaTest, ShakesChainsAndFailingScriptCallbacks) {
    eng::SceneObject* o = eng::SceneObject::Create("o");
    o->GetTransform()->SetPosition(eng::Vector3(1, 2, 0));
    Global("o", o);
    // The failing tween gets an object of its own, so its movement cannot disturb the position
    // checked on o.
    Global("p", eng::SceneObject::Create("p"));
    Eval(R"(
        shake = Util.DOShakePosition(o.transform, 0.5, 0.3)
        wide = Util.DOShakePosition(o.transform, 0.5, Vector3.New(1, 0, 0), 20, 0, false, false)
        late = Util.DOMove(p.transform, Vector3.New(1, 2, 0), 0.1, function() error('bad update') end)
        assert(late:SetDelay(0.2):SetEase(Corvanta.Ease.OutBack) == late)
    )");
    // Five steps are 0.1 seconds, well within the 0.5 seconds of both shakes.
    Step(5);
    EXPECT_NE(o->GetTransform()->Position(), eng::Vector3(1, 2, 0));
    Step(30);
    // The comparison is exact: two shakes at once on one transform must still bring it back to
    // precisely where it started.
    EXPECT_EQ(o->GetTransform()->Position(), eng::Vector3(1, 2, 0));
    // The failing update function was logged on each of its updates (the first as the delay
    // ends, then five), and its tween ran on.
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 6u);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "bad update"));
    EXPECT_TRUE(Eval("return late.isComplete and shake.isComplete and wide.isComplete").AsBool());
    // A missing target makes no tween.
    EXPECT_TRUE(Eval("return Util.DOMove(nil, Vector3.New(0, 0, 0), 1) == nil").AsBool());
    // 99 is no known ease, and the script gets an error instead of a silent default.
    EXPECT_NE(ErrorOf("Util.DOMove(o.transform, Vector3.New(0, 0, 0), 1):SetEase(99)"), "no error");
}

}  // namespace
// A bundle a script opens stays usable until the script unloads it.
TEST_F(UtilLuaTest, ABundleOpenedByAScriptLivesUntilItIsUnloaded) {
    test::TempDir shipped;
    eng::Application::SetStreamingAssetsPath(shipped.str());
    // Points to a folder that does not exist, so the bundle can come only from the shipped files.
    eng::Application::SetPersistentDataPath((shipped.path() / "none").string());
    eng::AssetBundleWriter w("ui/login");
    w.AddText("where.txt", "shipped");
    std::string error;
    fs::create_directories(shipped.path() / "ui");
    ASSERT_TRUE(w.Write(shipped.str() + "/ui/login", error)) << error;
    // The full garbage collection between opening and reading checks that the bundle and its asset
    // survive it.
    EXPECT_EQ(Eval(R"(
        bundle = Util.LoadABFromFile("ui/login", true)
        collectgarbage()
        return bundle:LoadAsset("where").text)")
                  .AsString(),
              "shipped");
    // Unloaded, it is gone for the script too, and the bundle opens again.
    EXPECT_EQ(Eval(R"(
        bundle:Unload(true)
        local ok = pcall(function() return bundle.isLoaded end)
        return tostring(ok) .. " " .. Util.LoadABFromFile("ui/login", true).bundleName)")
                  .AsString(),
              "false ui/login");
    // A bundle that does not exist gives nil rather than an error.
    EXPECT_EQ(Eval("return tostring(Util.LoadABFromFile('ui/none', true))").AsString(), "nil");
}

}  // namespace corvanta
