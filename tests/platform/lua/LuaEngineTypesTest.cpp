/*
 * Runs small Lua chunks against a headless engine and checks that scripts and C++ see the same
 * objects, values and errors. The fixture starts a Lua state and publishes the engine types to it;
 * tests pass code through its helpers and compare results with literals or with direct engine
 * calls. Scene, clock, input and preferences are reached from C++ through static calls, so a
 * change made on one side can be read back on the other. Delayed destruction, async loads and web
 * requests need frames to be stepped before they are checked. Globals set by one chunk stay
 * visible to later chunks of the same test.
 */
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Preferences.h"
#include "platform/engine/system/Random.h"
#include "platform/engine/system/Screen.h"
#include "platform/engine/system/Time.h"
#include "platform/engine/web/WebRequest.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/lua/LuaTaskBridge.h"
#include "platform/lua/engine/EngineLua.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua::test {
namespace {

using namespace corvanta::platform::engine;

// A behaviour whose class is published, and one whose class is not.
class Mover : public Behaviour {
    CORVANTA_COMPONENT(Mover, Behaviour)
  public:
    // This declares the field to the engine; the Lua side gets it from a separate Field call in
    // the fixture constructor, so a new field that scripts should reach must be added in both
    // places.
    static void DeclareFields(FieldList<Mover>& f) { f.Add("speed", &Mover::speed); }
    // The default matters: the component test reads 2 from a freshly added Mover.
    float speed = 2;
};
// Registered with the engine but given no Lua class of its own, so a script sees it as its base,
// Behaviour.
class Silent : public Behaviour {
    CORVANTA_COMPONENT(Silent, Behaviour)
};

// A headless engine and a started Lua state with the engine types published.
class LuaEngineTypesTest : public corvanta::test::EngineTest {
  protected:
    // The steps depend on each other. The loader is attached before the state starts, the engine
    // types are registered before Mover names Behaviour as its base, and the aliases come last
    // because they read the finished Corvanta table.
    LuaEngineTypesTest() {
        // Points persistent data at the temporary directory, whose path the application test later
        // expects a script to report.
        Application::SetPersistentDataPath(data.str());
        ComponentRegistry::Register<Mover>();
        ComponentRegistry::Register<Silent>();
        loader.SetSupportFolder(
            (corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(state);
        state.Start();
        RegisterEngineLua(state);
        state.Module("Corvanta").Class<Mover, Behaviour>("Mover").Field("speed", &Mover::speed);
        // SO, T and O are globals, not locals, so that the chunks run later by the tests can use
        // them.
        state.DoString("SO, T, O = Corvanta.SceneObject, Corvanta.Transform, Corvanta.Object",
                       "setup");
    }
    // Returns the first result and drops the rest; a chunk that returns nothing gives a default
    // LuaValue. A Lua error is not caught here, so it leaves as a LuaException and fails the test.
    LuaValue Eval(const std::string& code) {
        auto r = state.DoString(code, "test");
        return r.empty() ? LuaValue() : r.front();
    }
    double Number(const std::string& code) { return Eval(code).AsNumber(); }
    // Gives the error message without its traceback, or an empty string when the chunk succeeds.
    // The searches for an expected text therefore fail too if no error was raised.
    std::string ErrorOf(const std::string& code) {
        try {
            state.DoString(code, "test");
        } catch (const LuaException& e) {
            return e.Message();
        }
        return {};
    }

    // Members are destroyed in reverse order: the state goes first, then the loader attached to
    // it, and the temporary directory last.
    corvanta::test::TempDir data;
    LuaFileLoader loader;
    LuaState state;
};

// Compares each axis by itself with a tolerance of 1e-4, since rotations and scaled parents leave
// rounding errors.
void ExpectNear(const Vector3& got, const Vector3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

TEST_F(LuaEngineTypesTest, ScriptBuildsAHierarchyAndReadsWorldPlacement) {
    // Order matters in this script. The house gets its world position before the block turns and
    // moves, so as a child it is carried along, and its final position is compared with the
    // engine's own answer instead of a literal.
    auto r = state.DoString(R"(
        local city = SO.Create("City")
        local block = SO.Create("Block")
        local house = SO.Create("House")
        city.transform.position = Vector3.New(10, 0, 0)
        city.transform.localScale = Vector3.New(2, 2, 2)
        block.transform:SetParent(city.transform, false)
        block.transform.localPosition = Vector3.New(1, 0, 0)
        house.transform.parent = block.transform      -- keeps its world placement
        house.transform.position = Vector3.New(0, 5, 0)
        block.transform:Rotate(Vector3.up, 90)
        block.transform:Translate(0, 0, 1, Corvanta.Space.World)
        return city.transform.childCount, block.transform:GetChild(0) == house.transform,
            house.transform.position, block.transform:TransformPoint(Vector3.New(1, 0, 0)),
            city.transform:Find("Block/House") == house.transform, house.transform.root.name,
            house.transform.parent.sceneObject.name
    )",
                            "test");
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].AsNumber(), 1);
    EXPECT_TRUE(r[1].AsBool());
    Transform* block = SceneObject::Find("/City/Block")->GetTransform();
    Transform* house = block->GetChild(0);
    // An identity function: passing a LuaValue through it and asking for a Vector3 back turns the
    // script's vector into the C++ type.
    LuaFunction id = Eval("return function(v) return v end").AsFunction();
    ExpectNear(id.Invoke<Vector3>(r[2]), house->Position(), "house position");
    ExpectNear(id.Invoke<Vector3>(r[3]), block->TransformPoint({1, 0, 0}), "TransformPoint");
    // The moves happened in the engine: city at 10, block one scaled unit right, then moved
    // one unit along world z.
    ExpectNear(block->Position(), {12, 0, 1}, "block");
    EXPECT_TRUE(r[4].AsBool());
    EXPECT_EQ(r[5].AsString(), "City");
    EXPECT_EQ(r[6].AsString(), "Block");
    // Out-of-range children are nil, a bad space is an error.
    EXPECT_TRUE(Eval("return SO.Find('City').transform:GetChild(5) == nil").AsBool());
    // 7 is no member of Space, so the call must raise instead of falling back to a default space.
    EXPECT_NE(ErrorOf("SO.Find('City').transform:Translate(1, 2, 3, 7)").find("bad space 7"),
              std::string::npos);
}

TEST_F(LuaEngineTypesTest, FindsByPathAndTag) {
    Eval(R"(
        local harbor = SO.Create("Harbor")
        for i = 1, 3 do
            local ship = SO.Create("Ship" .. i)
            ship.transform:SetParent(harbor.transform)
            ship.tag = i < 3 and "Ship" or "Wreck"
        end
        SO.Create("Ship1")  -- same name, another root
    )");
    // The rows run in order and share one scene. The last one deactivates Harbor, which hides
    // Ship2 from Find, so rows that look up ships must stay above it. Its result joins "nil" for
    // the hidden ship and "false" for activeSelf.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return SO.Find('/Harbor/Ship2').name", "Ship2"},
        {"return SO.Find('Harbor/Ship3').tag", "Wreck"},
        {"return SO.Find('/Ship1').transform.parent == nil and 'root' or 'child'", "root"},
        {"return SO.Find('/Harbor/Ship1').transform.parent.sceneObject.name", "Harbor"},
        {"return SO.FindWithTag('Wreck').name", "Ship3"},
        {"return tostring(#SO.FindAllWithTag('Ship'))", "2"},
        {"return tostring(SO.Find('/Nowhere'))", "nil"},
        {"return tostring(SO.FindWithTag('Ship'):CompareTag('Ship'))", "true"},
        {"local h = SO.Find('Harbor') h:SetActive(false) "
         "return tostring(SO.Find('/Harbor/Ship2')) .. tostring(h.activeSelf)",
         "nilfalse"},
    };
    // Ship1 and Ship2 carry the tag "Ship" and Ship3 carries "Wreck", hence a count of 2. The
    // second Ship1, at the root, was given no tag and is not counted.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.code).AsString(), c.expected) << c.code;
}

TEST_F(LuaEngineTypesTest, ComponentsComeBackAsTheSameUserdataOfTheirOwnClass) {
    // rawequal bypasses any __eq metamethod, so it shows that repeated lookups return one and the
    // same userdata, not merely equal ones.
    auto r = state.DoString(R"(
        local o = SO.Create("Depot")
        local m = o:AddComponent("Mover")
        local s = o:AddComponent("Silent")
        local rt = require("native.runtime")
        return rawequal(o:GetComponent("Transform"), o.transform),
            rawequal(o:GetComponent("Mover"), m), rawequal(m.transform:GetComponent("Mover"), m),
            rt.typename(m), rt.typename(s), rt.typename(o:GetComponent("Behaviour")),
            #o:GetComponents("Behaviour"), m.speed, m.sceneObject == o,
            o.transform:GetComponent("Silent") == s
    )",
                            "test");
    ASSERT_EQ(r.size(), 10u);
    for (int i : {0, 1, 2}) EXPECT_TRUE(r[i].AsBool()) << i;
    EXPECT_EQ(r[3].AsString(), "Mover");
    // An unpublished behaviour is still a Behaviour, with `enabled`.
    EXPECT_EQ(r[4].AsString(), "Behaviour");
    // Asking for the base class yields the first match, and Mover was added before Silent.
    EXPECT_EQ(r[5].AsString(), "Mover");
    // Mover and Silent are both behaviours; the Transform is not counted.
    EXPECT_EQ(r[6].AsNumber(), 2);
    EXPECT_EQ(r[7].AsNumber(), 2);
    EXPECT_TRUE(r[8].AsBool());
    EXPECT_TRUE(r[9].AsBool());
    auto* depot = SceneObject::Find("Depot");
    // Silent has no Lua class, so this write goes through the property published for Behaviour and
    // must still reach the C++ component.
    Eval("SO.Find('Depot'):GetComponent('Silent').enabled = false");
    EXPECT_FALSE(depot->GetComponent<Silent>()->IsEnabled());

    // Children are searched depth-first; inactive ones only when asked.
    Eval(R"(
        local child = SO.Create("Crane")
        child.transform:SetParent(SO.Find("Depot").transform)
        child:AddComponent("Mover").speed = 7
        child:SetActive(false)
    )");
    // The search includes the object it starts from: Depot's own Mover gives 1, and passing true
    // adds the one on the inactive Crane, giving 2.
    EXPECT_EQ(Number("return #SO.Find('Depot'):GetComponentsInChildren('Mover')"), 1);
    EXPECT_EQ(Number("return #SO.Find('Depot'):GetComponentsInChildren('Mover', true)"), 2);

    // Unknown types answer nil with a warning; a second Transform is refused.
    EXPECT_TRUE(Eval("return SO.Find('Depot'):AddComponent('Nope') == nil").AsBool());
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "unknown component type 'Nope'"));
    EXPECT_NE(ErrorOf("SO.Find('Depot'):AddComponent('Transform')").find("exactly one Transform"),
              std::string::npos);
    // Transform, Mover and Silent: neither the unknown type nor the refused Transform left a
    // component behind.
    EXPECT_EQ(depot->Components().size(), 3u);
}

TEST_F(LuaEngineTypesTest, DestroyedObjectsRaiseInsteadOfCrashing) {
    // The names are globals on purpose, since later chunks must still hold these references after
    // the objects behind them are gone. Later is due for destruction 0.1 seconds on.
    Eval(R"(
        keep = SO.Create("Keep")
        gone = SO.Create("Gone")
        gone.transform:SetParent(keep.transform)
        goneTransform = gone.transform
        mover = gone:AddComponent("Mover")
        later = SO.Create("Later")
        O.Destroy(later, 0.1)
    )");
    // Destruction asked for during a frame waits for the frame's end.
    engine->Step(0.02f);
    // This runs between frames, and the checks below expect the object to be gone at once, with no
    // further step.
    Eval("O.Destroy(gone)");
    // One frame of 0.02 seconds has passed, less than the 0.1 second delay, so this object is
    // still alive.
    EXPECT_EQ(Eval("return later.name").AsString(), "Later");
    // Covers a destroyed object as the receiver of a read or a call, a transform and a component
    // that died with their owner, and a destroyed transform passed as an argument to a living one.
    const char* uses[] = {"return gone.name",
                          "gone:SetActive(true)",
                          "return goneTransform.position",
                          "return mover.speed",
                          "keep.transform:SetParent(goneTransform)",
                          "return SO.Find('Keep').transform:IsChildOf(goneTransform)"};
    for (const char* code : uses) {
        const std::string message = ErrorOf(code);
        EXPECT_NE(message.find("attempt to use a destroyed "), std::string::npos) << code;
    }
    // The message names the type of the dead object, so the transform and the component each
    // report their own class.
    EXPECT_NE(ErrorOf("return goneTransform.position").find("destroyed Transform"),
              std::string::npos);
    EXPECT_NE(ErrorOf("return mover.speed").find("destroyed Mover"), std::string::npos);
    // Destroying the child also detached it, and the refused SetParent call left the hierarchy
    // alone.
    EXPECT_EQ(Number("return SO.Find('Keep').transform.childCount"), 0);
    // Destroying again (or nil) is allowed; the error is catchable and isnull sees it.
    EXPECT_TRUE(Eval("O.Destroy(gone) O.Destroy(nil) O.DestroyImmediate(mover) "
                     "return not pcall(function() return gone.tag end) "
                     "and require('native.runtime').isnull(gone)")
                    .AsBool());
    // Six more frames carry the clock past the delay given to Later.
    Step(6);
    EXPECT_NE(ErrorOf("return later.name").find("destroyed SceneObject"), std::string::npos);
    EXPECT_EQ(SceneObject::Find("Later"), nullptr);
}

TEST_F(LuaEngineTypesTest, InstantiateCopiesAHierarchy) {
    // Only the copy is marked to survive a scene change, which sets up the check after NewScene
    // below.
    auto r = state.DoString(R"(
        local ship = SO.Create("Ship")
        local mast = SO.Create("Mast")
        mast.transform:SetParent(ship.transform)
        mast.transform.localPosition = Vector3.New(0, 3, 0)
        ship:AddComponent("Mover").speed = 5
        local copy = O.Instantiate(ship, Vector3.New(4, 0, 0), Quaternion.identity)
        O.KeepAcrossLoads(copy)
        return copy.name, copy.transform:Find("Mast").position,
            copy:GetComponent("Mover").speed
    )",
                            "test");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].AsString(), "Ship(Clone)");
    LuaFunction id = Eval("return function(v) return v end").AsFunction();
    // The copy's root is placed at (4, 0, 0) and the mast keeps its local offset (0, 3, 0), so it
    // stands at (4, 3, 0) in the world.
    ExpectNear(id.Invoke<Vector3>(r[1]), {4, 3, 0}, "copied mast");
    EXPECT_EQ(r[2].AsNumber(), 5);
    // The new scene drops the original ship, so Find gives nil for it, while the kept clone is
    // still found by name.
    engine->NewScene("Next");
    EXPECT_EQ(Eval("return tostring(SO.Find('Ship')) .. SO.Find('Ship(Clone)').name").AsString(),
              "nilShip(Clone)");
    EXPECT_EQ(Eval("return Corvanta.Scene.name").AsString(), "Next");
}

TEST_F(LuaEngineTypesTest, TimeInputScreenAndApplicationMatchTheEngine) {
    Screen::SetSize(1080, 1920);
    Screen::SetDpi(440);
    Application::SetPlatform(RuntimePlatform::Android);
    Application::SetLanguage(SystemLanguage::ChineseTraditional);
    Application::SetInternetReachability(NetworkReachability::ViaCarrierDataNetwork);
    Application::SetStreamingAssetsPath("/game/StreamingAssets");
    Step(3, 0.05f);
    // Both fingers and the key go down before the first step, and one finger moves before the
    // second. At the checks finger 0 is therefore Stationary, finger 1 is Moved and the key is
    // held but no longer newly pressed.
    Input::TouchDown(0, {100, 200});
    Input::TouchDown(1, {300, 400});
    Input::KeyDown(KeyCode::Escape);
    Input::SetPointerPosition({5, 6});
    engine->Step(0.02f);
    Input::TouchMove(1, {310, 390});
    engine->Step(0.02f);

    // Clock values are taken from the engine while this table is built, so no frame may be stepped
    // before the loop below. GetTouch counts from 0 but the touches table from 1, which makes
    // touches[1] finger 0. The y delta is 390 - 400 = -10.
    const struct {
        const char* code;
        double expected;
    } cases[] = {
        {"return Corvanta.Time.deltaTime", Time::DeltaTime()},
        {"return Corvanta.Time.time", Time::TimeSinceStart()},
        {"return Corvanta.Time.frameCount", static_cast<double>(Time::FrameCount())},
        {"return Corvanta.Time.realtimeSinceStartup", Time::RealtimeSinceStartup()},
        {"return Corvanta.Time.fixedDeltaTime", Time::FixedDeltaTime()},
        {"return Corvanta.Input.touchCount", 2},
        {"return Corvanta.Input.GetTouch(1).fingerId", 1},
        {"return Corvanta.Input.GetTouch(1).position.x", 310},
        {"return Corvanta.Input.GetTouch(1).deltaPosition.y", -10},
        {"return Corvanta.Input.GetTouch(1).phase", static_cast<double>(TouchPhase::Moved)},
        {"return Corvanta.Input.touches[1].phase", static_cast<double>(TouchPhase::Stationary)},
        {"return Corvanta.TouchPhase.Moved", static_cast<double>(TouchPhase::Moved)},
        {"return Corvanta.Input.pointerPosition.y", 6},
        {"return Corvanta.Screen.width", 1080},
        {"return Corvanta.Screen.height", 1920},
        {"return Corvanta.Screen.dpi", 440},
        {"return Corvanta.Screen.safeArea.height", 1920},
        {"return Corvanta.Application.platform", static_cast<double>(RuntimePlatform::Android)},
        {"return Corvanta.RuntimePlatform.Android", static_cast<double>(RuntimePlatform::Android)},
        {"return Corvanta.Application.systemLanguage",
         static_cast<double>(SystemLanguage::ChineseTraditional)},
        {"return Corvanta.SystemLanguage.ChineseTraditional",
         static_cast<double>(SystemLanguage::ChineseTraditional)},
        {"return Corvanta.Application.internetReachability",
         static_cast<double>(NetworkReachability::ViaCarrierDataNetwork)},
    };
    for (const auto& c : cases) EXPECT_NEAR(Number(c.code), c.expected, 1e-6) << c.code;

    // Keys by name, alias and code; the press happened a frame ago, the key is still held.
    EXPECT_TRUE(Eval("return Corvanta.Input.GetKey('Escape') and Corvanta.Input.GetKey('back') "
                     "and Corvanta.Input.GetKey(Corvanta.KeyCode.Escape) "
                     "and not Corvanta.Input.GetKeyDown('escape') "
                     "and not Corvanta.Input.GetKey('Space') and not Corvanta.Input.GetKey(9999)")
                    .AsBool());
    // An unknown name raises, whereas the unknown number 9999 above merely counts as not pressed.
    EXPECT_NE(ErrorOf("Corvanta.Input.GetKey('Hyperdrive')").find("unknown key name 'Hyperdrive'"),
              std::string::npos);
    // Two touches make 0 and 1 the valid indices, so 2 is the first one refused.
    EXPECT_NE(ErrorOf("Corvanta.Input.GetTouch(2)").find("touch index 2 out of range (2 touches)"),
              std::string::npos);
    EXPECT_EQ(Eval("return Corvanta.Application.streamingAssetsPath").AsString(),
              "/game/StreamingAssets");
    EXPECT_EQ(Eval("return Corvanta.Application.persistentDataPath").AsString(), data.str());

    // What scripts may set reaches the engine; what they may not is refused.
    Eval("Corvanta.Time.timeScale = 0.5 Corvanta.Application.Quit()");
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    EXPECT_TRUE(Application::QuitRequested());
    // 0/0 is NaN. The setter must reject it before storing, so the 0.5 set above is still in place
    // afterwards.
    EXPECT_NE(ErrorOf("Corvanta.Time.timeScale = 0/0").find("finite"), std::string::npos);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    EXPECT_NE(ErrorOf("Corvanta.Screen.width = 5").find("read-only"), std::string::npos);
}

TEST_F(LuaEngineTypesTest, PreferencesAreSharedWithTheEngine) {
    // Set from C++ so that the script's level becomes 1 + 41 = 42, which proves it read the
    // engine's value.
    Preferences::SetInt("Corvanta_BackSound", 1);
    Eval(R"(
        local P = Corvanta.Preferences
        P.SetString("lan", "fr")
        P.SetFloat("volume", 0.25)
        P.SetInt("level", P.GetInt("Corvanta_BackSound") + 41)
        P.DeleteKey("Corvanta_BackSound")
    )");
    EXPECT_EQ(Preferences::GetString("lan"), "fr");
    EXPECT_FLOAT_EQ(Preferences::GetFloat("volume"), 0.25f);
    EXPECT_EQ(Preferences::GetInt("level"), 42);
    EXPECT_FALSE(Preferences::HasKey("Corvanta_BackSound"));
    // Written through to the file: a fresh load sees the same.
    Preferences::Reset();
    // The string joins "fr", 42, the fallback -1, the fallback "none" and "true" for the key that
    // is still present.
    EXPECT_EQ(Eval("local P = Corvanta.Preferences return P.GetString('lan') .. P.GetInt('level') "
                   ".. P.GetInt('missing', -1) .. P.GetString('missing', 'none') .. "
                   "tostring(P.HasKey('volume'))")
                  .AsString(),
              "fr42-1nonetrue");
}

TEST_F(LuaEngineTypesTest, RandomRangesFollowTheEngineGenerator) {
    // Whole-number bounds draw integers below the maximum; others draw floats up to it.
    auto r = state.DoString(R"(
        local R = Corvanta.Random
        R.InitState(7)
        local ints, floats, same = {}, {}, true
        for i = 1, 200 do
            local v = R.Range(-3, 3)
            ints[v] = true
            if v ~= math.floor(v) or v < -3 or v >= 3 then same = false end
            local f = R.Range(0.5, 1.5)
            if f < 0.5 or f > 1.5 then same = false end
            if f ~= math.floor(f) then floats.fraction = true end
            local g = R.RangeFloat(2, 2)
            if g ~= 2 then same = false end
        end
        local n = 0
        for _ in pairs(ints) do n = n + 1 end
        R.InitState(99)
        return same, n, floats.fraction, R.Range(0, 1000000), R.Range(5, 5)
    )",
                            "test");
    ASSERT_EQ(r.size(), 5u);
    // One flag gathers all the range checks of the loop, including RangeFloat(2, 2), where equal
    // bounds must return exactly 2.
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_EQ(r[1].AsNumber(), 6);  // every value of -3..2 appears
    EXPECT_TRUE(r[2].AsBool());
    // The script seeded with 99 just before its large draw. Seeding again here must reproduce that
    // number, so no other draw may come between the seed and the draw on either side.
    Random::InitState(99);
    EXPECT_EQ(r[3].AsNumber(), Random::Range(0, 1000000));
    EXPECT_EQ(r[4].AsNumber(), 5);
    EXPECT_NE(ErrorOf("Corvanta.Random.Range(0, math.huge)").find("finite"), std::string::npos);
}

TEST_F(LuaEngineTypesTest, MathValuesMatchTheEngine) {
    float velocity = 0.5f;
    // The C++ call updates velocity through its reference parameter, while the Lua version returns
    // the new velocity as a second result. This must run before the table below, which copies the
    // updated value.
    const float damped = Mathf::SmoothDamp(0, 10, velocity, 0.3f, 100, 0.02f);
    // Setting xMin to 2 keeps the right edge at 10, so the width is 8. The bounds span -1 to 1 and
    // grow to -1 to 3 on x, whose ends add up to 2. The ray starts at x = -5 and meets the face at
    // x = -1 after 4 units.
    const struct {
        const char* code;
        double expected;
    } cases[] = {
        {"return Corvanta.Mathf.Round(2.5)", Mathf::Round(2.5f)},  // to even, like the engine
        {"return Corvanta.Mathf.RoundToInt(-2.5)", -2},
        {"return Corvanta.Mathf.DeltaAngle(350, 10)", Mathf::DeltaAngle(350, 10)},
        {"return Corvanta.Mathf.Repeat(-1, 3)", Mathf::Repeat(-1, 3)},
        {"return (Corvanta.Mathf.SmoothDamp(0, 10, 0.5, 0.3, 100, 0.02))", damped},
        {"return select(2, Corvanta.Mathf.SmoothDamp(0, 10, 0.5, 0.3, 100, 0.02))", velocity},
        {"return Corvanta.Mathf.Deg2Rad", Mathf::Deg2Rad},
        {"local r = Corvanta.Rect.New(0, 0, 10, 5) r.xMin = 2 return r.width", 8},
        {"return Corvanta.Rect.MinMaxRect(1, 1, 4, 3).size.x", 3},
        {"local b = Corvanta.Bounds.New(Vector3.zero, Vector3.New(2, 2, 2)) "
         "b:Encapsulate(Vector3.New(3, 0, 0)) return b.max.x + b.min.x",
         2},
        {"local b = Corvanta.Bounds.New(Vector3.zero, Vector3.New(2, 2, 2)) "
         "return select(2, b:IntersectRay(Vector3.New(-5, 0, 0), Vector3.right))",
         4},
    };
    for (const auto& c : cases) EXPECT_NEAR(Number(c.code), c.expected, 1e-5) << c.code;
    // The minimum corner belongs to the rectangle and the maximum edge does not: (0, 0) is inside,
    // x = 10 is outside.
    EXPECT_TRUE(Eval("local r = Corvanta.Rect.New(0, 0, 10, 5) "
                     "return r:Contains(Vector2.New(0, 0)) and not r:Contains(Vector2.New(10, 1)) "
                     "and r:Equals(Corvanta.Rect.New(0, 0, 10, 5))")
                    .AsBool());
}

TEST_F(LuaEngineTypesTest, BundleAssetsLoadAndDieWithTheirBundle) {
    AssetBundleWriter writer("lua/notes");
    // The explicit length of 8 keeps the zero byte inside the text; without it the string would
    // stop after "hi". The script later checks that #text.bytes is 8 as well.
    writer.AddText("greeting.txt", std::string("hi\0there", 8), "Notes/Greeting.txt");
    std::string error;
    const std::string path = data.str() + "/notes.bundle";
    ASSERT_TRUE(writer.Write(path, error)) << error;
    auto bundle = AssetBundle::LoadFromFile(path, &error);
    ASSERT_TRUE(bundle) << error;
    state.SetGlobal("bundle", bundle);
    // Being a local, the bridge is destroyed before the fixture's Lua state, with which it is
    // registered.
    LuaTaskBridge bridge;
    bridge.Register(state, nullptr);

    Eval(R"(
        local text = bundle:LoadAsset("greeting", "TextAsset")
        asset, size, kind = text, #text.bytes, require("native.runtime").typename(text)
        request = bundle:LoadAssetAsync("greeting.txt")
        early = request.isDone
        coroutine.start(function()
            coroutine.waitFor(request)
            loaded = request.asset
        end)
    )");
    EXPECT_EQ(Number("return size"), 8);
    EXPECT_EQ(Eval("return kind").AsString(), "TextAsset");
    // The asset was already loaded by the synchronous call, yet a new request does not report
    // itself done straight away.
    EXPECT_FALSE(Eval("return early").AsBool());
    EXPECT_TRUE(Eval("return bundle:LoadAsset('missing') == nil").AsBool());
    // The coroutine waits on the request and sets loaded when it resumes, which takes frames, so
    // the test steps until the global appears.
    EXPECT_TRUE(StepUntil([&] { return Eval("return loaded ~= nil").AsBool(); }, 10));
    // Loading by the name with its extension and by the name without it gives the same userdata,
    // not a second wrapper.
    EXPECT_TRUE(Eval("return rawequal(loaded, asset) and request.progress == 1").AsBool());
    // Passing true destroys the loaded assets with the bundle, so the reference still held by the
    // script must raise when used.
    Eval("bundle:Unload(true)");
    EXPECT_NE(ErrorOf("return asset.text").find("attempt to use a destroyed TextAsset"),
              std::string::npos);
}

TEST_F(LuaEngineTypesTest, WebRequestsFinishOnTheFrameLoop) {
    {
        // The enclosing block closes the stream, and so flushes the file, before a request reads
        // it.
        std::ofstream out(data.path() / "motd.txt", std::ios::binary);
        out << "fair winds";
    }
    state.SetGlobal("url", "file://" + (data.path() / "motd.txt").string());
    Eval(R"(
        local W = Corvanta.WebRequest
        request = W.Get(url)
        missing = W.Get(url .. ".none")
        request:Send()
        missing:Send()
        sentDone = request.isDone
    )");
    // Even for a local file, sending does not complete the request within the same chunk.
    EXPECT_FALSE(Eval("return sentDone").AsBool());
    // Reads completion once as a property and once through the method, so both forms are
    // exercised.
    EXPECT_TRUE(
        StepUntil([&] { return Eval("return request.isDone and missing:IsDone()").AsBool(); }));
    EXPECT_EQ(
        Eval("return request.text .. #request.bytes .. tostring(request.succeeded)").AsString(),
        "fair winds10true");
    // A file that does not exist is reported as a connection error in the result, not raised as a
    // Lua error.
    EXPECT_EQ(Number("return missing.result"),
              static_cast<double>(WebRequestResult::ConnectionError));
    EXPECT_EQ(Number("return Corvanta.WebRequestResult.ConnectionError"),
              static_cast<double>(WebRequestResult::ConnectionError));
    EXPECT_NE(Eval("return missing.error").AsString(), "");
}

}  // namespace
}  // namespace corvanta::platform::lua::test
