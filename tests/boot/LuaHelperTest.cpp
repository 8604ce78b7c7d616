/*
 * Checks the static helper that scripts use to reach managers, types, components and callbacks,
 * calling it both from C++ and from Lua chunks. The fixture supplies the two start scripts and a
 * bundle with one prefab, and each test calls Boot before it touches the Lua state. Results come
 * back as return values, as Lua globals set by callbacks, or as lines in the captured log.
 */
#include "boot/LuaHelper.h"
#include "core/AppFacade.h"
#include "core/TimerManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaBehaviour.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
namespace lua = corvanta::platform::lua;

namespace {

class LuaHelperTest : public corvanta::test::GameTest {
  protected:
    LuaHelperTest() {
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        Source("lua/Main.lua", "function Main() end");
        Source("ui/Boat.prefab.json", R"({"name": "Boat"})");
        // The bundle fleet holds the Boat prefab and nothing else, so fleet@ui/Boat can be loaded
        // while fleet@ui/Raft names a real bundle with no such asset.
        Source(
            "bundles.json",
            R"({"lua": "lua", "bundles": [{"name": "fleet", "files": ["ui/Boat.prefab.json"]}]})");
    }
    std::vector<lua::LuaValue> Run(const std::string& code) {
        return LuaHelper::GetLuaManager()->DoString(code);
    }
};

}  // namespace

TEST_F(LuaHelperTest, AccessorsClassesAndComponentsByName) {
    Boot();
    EXPECT_EQ(LuaHelper::GetTimerManager(),
              AppFacade::Instance().GetManager<TimerManager>("TimeManager"));
    EXPECT_NE(LuaHelper::GetType("Corvanta.LuaBehaviour"), nullptr);
    EXPECT_EQ(LuaHelper::GetType("LuaBehaviour"), nullptr);          // the class has a namespace
    EXPECT_EQ(LuaHelper::GetType("Corvanta.SceneObject"), nullptr);  // engine classes are not found
    eng::SceneObject* panel = eng::SceneObject::Create("ShopPanel");
    eng::SceneObject* child = eng::SceneObject::Create("Row");
    // The component goes on the child, so the search from the panel has to go down the hierarchy
    // to find it.
    child->GetTransform()->SetParent(panel->GetTransform());
    auto* added = LuaHelper::AddComponent(child, "Corvanta.LuaBehaviour");
    ASSERT_NE(dynamic_cast<LuaBehaviour*>(added), nullptr);
    EXPECT_EQ(LuaHelper::GetComponentInChildren(panel, "Corvanta.LuaBehaviour"), added);
    // GetComponent takes the class name without its namespace, unlike AddComponent and GetType
    // above.
    EXPECT_EQ(LuaHelper::GetComponent(child, "LuaBehaviour"), added);
    EXPECT_NE(LuaHelper::GetComponent(child, "Transform"), nullptr);
    EXPECT_EQ(LuaHelper::AddComponent(nullptr, "Corvanta.LuaBehaviour"), nullptr);
    // A null object is answered with null, but an unknown class name throws.
    EXPECT_THROW(LuaHelper::AddComponent(child, "Corvanta.Nope"), std::invalid_argument);
    // The same from Lua.
    auto r = Run(R"(
        local H = Corvanta.LuaHelper
        return H.GetType("Corvanta.LuaBehaviour") == Corvanta.LuaBehaviour, H.GetType("LuaBehaviour"),
               H.ByteToUtf8(H.ArrayCopy("abcdef", 1, "xyz", 0, 2)))");
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_TRUE(r[1].IsNil());
    // Two bytes from offset 1 of the source, "bc", overwrite the first two of "xyz", which leaves
    // "bcz".
    EXPECT_EQ(r[2].AsString(), "bcz");
}

TEST_F(LuaHelperTest, CallbacksLogTheirLines) {
    Boot();
    Run(R"(Corvanta.LuaHelper.OnJsonCallFunc("{}"))");
    // The spelling "lenght" is part of the logged text and has to match exactly.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "OnJsonCallback data:>>{} lenght:>>2"));
    // The length is counted in characters, not in the bytes of their UTF-8 form.
    Run(R"(Corvanta.LuaHelper.OnJsonCallFunc("中文"))");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "OnJsonCallback data:>>中文 lenght:>>2"));
    // nil for the callback is an absent one, as when it is left out.
    Run(R"(Corvanta.LuaHelper.OnJsonCallFunc("[1]", nil))");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "OnJsonCallback data:>>[1] lenght:>>3"));
    Run(R"(Corvanta.LuaHelper.OnCallLuaFunc("abcd", nil))");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "OnCallLuaFunc length:>>4"));
    // The callback stores its argument in a global because a local would be out of reach for
    // GetGlobal once the chunk has ended.
    Run(R"(got = nil; Corvanta.LuaHelper.OnCallLuaFunc("abc", function(b) got = b end))");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "OnCallLuaFunc length:>>3"));
    EXPECT_EQ(LuaHelper::GetLuaManager()->State()->GetGlobal<std::string>("got"), "abc");
    // Five bytes from offset 1 do not fit in a source of two, so the copy raises an error in Lua.
    EXPECT_THROW(Run(R"(Corvanta.LuaHelper.ArrayCopy("ab", 1, "xy", 0, 5))"), lua::LuaException);
}

TEST_F(LuaHelperTest, LoadSpriteModelPlacesACopyOrAnswersNil) {
    Boot();
    // Both globals start as nil so that the wait below can tell when each callback has run. "go or
    // false" puts a real false in the first slot when no object was loaded, instead of leaving a
    // hole in the table.
    Run(R"(
        placed, missing = nil, nil
        Corvanta.LuaHelper.LoadSpriteModel("fleet@ui/Boat", {x = 3, y = 4}, function(go, uri) placed = {go, uri} end)
        Corvanta.LuaHelper.LoadSpriteModel("fleet@ui/Raft", {x = 0, y = 0}, function(go, uri) missing = {go or false, uri} end)
    )");
    // The callbacks may come in later frames, so the engine is stepped until both have answered,
    // with a limit that makes a lost callback fail the test.
    ASSERT_TRUE(
        StepUntil([&] { return Run("return placed ~= nil and missing ~= nil")[0].AsBool(); }, 50));
    auto r = Run(
        "return placed[1].name, placed[1].transform.position.x, placed[2], missing[1], missing[2]");
    // The "(Clone)" suffix shows that the script received a copy and not the loaded prefab itself.
    EXPECT_EQ(r[0].AsString(), "Boat(Clone)");
    EXPECT_EQ(r[1].AsNumber(), 3);
    EXPECT_EQ(r[2].AsString(), "fleet@ui/Boat");
    EXPECT_FALSE(r[3].AsBool());
    EXPECT_EQ(r[4].AsString(), "fleet@ui/Raft");
}
