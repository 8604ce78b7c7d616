#include <filesystem>
#include <fstream>

#include "boot/GameManager.h"
#include "boot/LuaHelper.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFramePump.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaLoader.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
namespace lua = corvanta::platform::lua;

namespace {

class LuaBootTest : public corvanta::test::GameTest {
  protected:
    LuaBootTest() {
        Source("lua/Update/Patcher.lua", R"(
            patcherLanguage = nil
            function Main(language)
                patcherLanguage = language
                patcherFrame = Corvanta.LuaHelper.GetGameManager() ~= nil
                Corvanta.LuaHelper.GetGameManager():OnResourceInited()
            end)");
        Source("lua/Main.lua", R"(
            mainRuns = (mainRuns or 0) + 1
            function Main() mainCalled = true end
            function OnApplicationFocus(v) focusArg = v; focusType = type(v) end
            function OnApplicationPause(v) pauseArg = v end
            function Pick(...) return select('#', ...), ... end)");
        Source("lua/Common/Shared.lua", "return 'shared'");
    }
    LuaManager* Lua() { return LuaHelper::GetLuaManager(); }
    template <class T>
    T Global(const std::string& name) {
        return Lua()->State()->GetGlobal<T>(name);
    }
};

}  // namespace

TEST_F(LuaBootTest, BootRunsThePatcherThenTheMainScript) {
    Boot();
    EXPECT_EQ(Global<std::string>("patcherLanguage"), "en");
    EXPECT_TRUE(Global<bool>("mainCalled"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Initialize OK!!!"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Register lua type cost time: "));
    // Every "lua/" bundle of the manifest is now open: a chunk of another folder loads.
    EXPECT_EQ(Lua()->DoFile("Common/Shared.lua")[0].AsString(), "shared");
    EXPECT_TRUE(Lua()->DoExists("Main.lua"));
    EXPECT_FALSE(Lua()->DoExists("Nope.lua"));
    ASSERT_NE(Lua()->Looper(), nullptr);
}

class LuaBootSplashTest : public LuaBootTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LuaBootSplashTest, FramePumpStartsAFrameLaterWithASplash) {
    bool splash = GetParam();
    Pack();
    StartScene(splash);
    // The state is made in the first frame and the patcher runs in the next.
    ASSERT_TRUE(StepUntil(
        [&] {
            return Lua() && Lua()->IsOpen() &&
                   Lua()->State()->GetGlobal<lua::LuaValue>("patcherLanguage").IsString();
        },
        20));
    EXPECT_EQ(Lua()->Looper() != nullptr, !splash);
    Step();
    EXPECT_NE(Lua()->Looper(), nullptr);
    EXPECT_EQ(eng::SceneObject::FindWithTag("Splash"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Splash, LuaBootSplashTest, ::testing::Bool());

TEST_F(LuaBootTest, CallFunctionPassesOneToFiveArguments) {
    Boot();
    auto call = [&](std::vector<lua::LuaValue> args) {
        auto r = Lua()->CallFunction("Pick", args);
        return r ? static_cast<int>((*r)[0].AsNumber()) : -1;
    };
    EXPECT_EQ(call({}), 0);
    EXPECT_EQ(call({1}), 1);
    EXPECT_EQ(call({1, 2, 3, 4, 5}), 5);
    EXPECT_EQ(call({1, 2, 3, 4, 5, 6}), 0);
    EXPECT_FALSE(Lua()->CallFunction("Missing", {}).has_value());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Missing"));
}

TEST_F(LuaBootTest, LifecycleIsForwardedOnlyAfterTheMainScriptWithNumbers) {
    Pack();
    StartScene();
    Step(1);                             // the managers exist, the Lua state does not yet
    engine->SetApplicationFocus(false);  // before the main script: nothing
    ASSERT_TRUE(StepUntil([] { return GameManager::initialize; }, 200));
    EXPECT_TRUE(Global<lua::LuaValue>("focusArg").IsNil());
    int runs = static_cast<int>(Global<double>("mainRuns"));
    engine->SetApplicationFocus(false);
    EXPECT_EQ(Global<double>("focusArg"), 0);
    EXPECT_EQ(Global<std::string>("focusType"), "number");
    engine->SetApplicationPause(true);
    EXPECT_EQ(Global<double>("pauseArg"), 1);
    EXPECT_EQ(static_cast<int>(Global<double>("mainRuns")),
              runs + 2);  // the main script ran again each time
}

TEST_F(LuaBootTest, LoaderKeysBundlesAndIgnoresRepeatsAndUnknowns) {
    Boot();
    LuaLoader* loader = Lua()->Loader();
    EXPECT_EQ(LuaLoader::KeyOf("lua/Lua_Update"), "lua_update");
    EXPECT_EQ(LuaLoader::SupportKeyOf("lua_core"), "lua_corvanta_core");
    EXPECT_TRUE(loader->HasBundle("lua_common"));
    std::size_t count = loader->BundleCount();
    loader->AddBundle("lua/lua_common", false);  // already there: the first stays
    loader->RemoveBundle("lua/never_loaded");    // unknown: nothing happens
    EXPECT_EQ(loader->BundleCount(), count);
    loader->RemoveBundle("lua/lua_common");
    EXPECT_FALSE(loader->HasBundle("lua_common"));
    EXPECT_THROW(Lua()->DoFile("Common/Shared.lua"), lua::LuaException);
    Lua()->ReLoadBundle("lua/lua_common", false);
    EXPECT_EQ(Lua()->DoFile("Common/Shared.lua")[0].AsString(), "shared");
}

TEST_F(LuaBootTest, ManifestBundlesOutsideTheScriptFolderAreNotAdded) {
    Source("bundles.json", R"({"lua": "lua", "bundles": [{"name": "lua_x", "files": ["x.txt"]}]})");
    Source("x.txt", "x");
    Boot();
    EXPECT_FALSE(Lua()->Loader()->HasBundle("lua_x"));
    EXPECT_TRUE(Lua()->Loader()->HasBundle("lua_update"));
}

TEST_F(LuaBootTest, BadScriptsFailWithTheChunkName) {
    Source("lua/Broken/Truncated.lua", "return 1");
    Boot();
    // A missing chunk, a syntax error and a truncated bytecode chunk each raise a Lua error
    // naming the chunk; the host goes on.
    try {
        Lua()->DoFile("Missing/Script.lua");
        FAIL();
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("Missing/Script.lua"), std::string::npos) << e.what();
    }
    try {
        Lua()->DoString("function (");
        FAIL();
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find(LuaManager::kDoStringChunk), std::string::npos)
            << e.what();
    }
    auto bytes = Lua()->State()->ReadChunk("Broken/Truncated.lua");
    ASSERT_TRUE(bytes);
    std::string half(bytes->begin(), bytes->begin() + bytes->size() / 2);
    EXPECT_THROW(Lua()->State()->LoadBuffer(half, "@Broken/Truncated.lua"), lua::LuaException);
    Step(3);
}

TEST_F(LuaBootTest, ABundleThatIsNotAZipIsSkipped) {
    Pack();
    std::ofstream(game / "StreamingAssets/lua/lua_update", std::ios::trunc) << "not a zip";
    StartScene();
    Step(5);
    // The patcher cannot be read: the boot stops at that step with a logged error, no crash.
    EXPECT_FALSE(GameManager::initialize);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Update/Patcher.lua"));
}
