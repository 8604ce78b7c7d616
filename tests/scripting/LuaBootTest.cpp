/*
 * Boots a small packed game and checks the way to its scripts: the patcher's Main calls
 * OnResourceInited, the main script runs, and the log says "Initialize OK!!!". The fixture
 * supplies the Lua sources, which a test may extend before it packs and starts the game. Tests
 * that look at a half-finished boot call Pack, StartScene and Step themselves, while the others
 * use Boot. The scripts report through Lua globals, which the tests read back beside the log and
 * the manager's state. Later tests close the state from a script, boot a second time, and break
 * bundles or the manifest.
 */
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
        // patcherLanguage is nil when the chunk loads and a string once Main has been called, so a
        // test can tell the two moments apart. Main gives the OnResourceInited signal itself; the
        // boot goes on to the main script from there.
        Source("lua/Update/Patcher.lua", R"(
            patcherLanguage = nil
            function Main(language)
                patcherLanguage = language
                patcherFrame = Corvanta.LuaHelper.GetGameManager() ~= nil
                Corvanta.LuaHelper.GetGameManager():OnResourceInited()
            end)");
        // mainRuns counts runs of the chunk, not calls of Main, and keeps counting when the chunk
        // runs again in the same state. Pick returns its argument count first; select('#') also
        // counts nil arguments.
        Source("lua/Main.lua", R"(
            mainRuns = (mainRuns or 0) + 1
            function Main() mainCalled = true end
            function OnApplicationFocus(v) focusArg = v; focusType = type(v) end
            function OnApplicationPause(v) pauseArg = v end
            function Pick(...) return select('#', ...), ... end)");
        Source("lua/Common/Shared.lua", "return 'shared'");
    }
    // Looked up afresh on each call, since the manager does not exist in the first moments of a
    // scene. Its State() changes with a second boot and is null after Close.
    LuaManager* Lua() { return LuaHelper::GetLuaManager(); }
    template <class T>
    T Global(const std::string& name) {
        // Needs an open state. Ask for a LuaValue when the global may still be nil.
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
            // The order matters: the manager, then the open state, then the global, each guarding
            // the next. LuaValue is used because patcherLanguage is nil until the patcher's Main
            // has run.
            return Lua() && Lua()->IsOpen() &&
                   Lua()->State()->GetGlobal<lua::LuaValue>("patcherLanguage").IsString();
        },
        20));
    // Without a splash the pump is already there when the patcher has run; with one it is still
    // missing and must appear in the single Step that follows.
    EXPECT_EQ(Lua()->Looper() != nullptr, !splash);
    Step();
    EXPECT_NE(Lua()->Looper(), nullptr);
    EXPECT_EQ(eng::SceneObject::FindWithTag("Splash"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Splash, LuaBootSplashTest, ::testing::Bool());

TEST_F(LuaBootTest, CallFunctionPassesOneToFiveArguments) {
    Boot();
    // Gives the argument count that Lua saw, or -1 when CallFunction returned no result. The two
    // differ for six arguments: the expected 0 means Pick was called, but with nothing passed.
    auto call = [&](std::vector<lua::LuaValue> args) {
        auto r = Lua()->CallFunction("Pick", args);
        return r ? static_cast<int>((*r)[0].AsNumber()) : -1;
    };
    EXPECT_EQ(call({}), 0);
    EXPECT_EQ(call({1}), 1);
    EXPECT_EQ(call({1, 2, 3, 4, 5}), 5);
    EXPECT_EQ(call({1, 2, 3, 4, 5, 6}), 0);
    // A missing function is no exception: the result is empty and the error line names the
    // function.
    EXPECT_FALSE(Lua()->CallFunction("Missing", {}).has_value());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Missing"));
    // A value that is there but no function is not called either: nil and the same line.
    auto r = Lua()->DoString(R"(
        Probe = 5; M = {notfn = {}}
        local a = Corvanta.LuaHelper.GetLuaManager():CallFunction("Probe", {})
        local b = Corvanta.Util.CallMethod("M", "notfn")
        return a == nil and b == nil)");
    EXPECT_TRUE(r.at(0).AsBool());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Lua function 'Probe' does not exist"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Lua function 'M.notfn' does not exist"));
}

TEST_F(LuaBootTest, LifecycleIsForwardedOnlyAfterTheMainScriptWithNumbers) {
    Pack();
    StartScene();
    Step(1);                             // the managers exist, the Lua state does not yet
    engine->SetApplicationFocus(false);  // before the main script: nothing
    ASSERT_TRUE(StepUntil([] { return GameManager::initialize; }, 200));
    // Still nil after the boot, so the early focus event was dropped and not kept for later
    // delivery.
    EXPECT_TRUE(Global<lua::LuaValue>("focusArg").IsNil());
    // Taken after the boot, so that only the runs caused by the two events below are counted.
    int runs = static_cast<int>(Global<double>("mainRuns"));
    engine->SetApplicationFocus(false);
    // The host's false arrives as the number 0, and the pause's true as 1. A script that tests the
    // value itself would take 0 as true, as Lua does.
    EXPECT_EQ(Global<double>("focusArg"), 0);
    EXPECT_EQ(Global<std::string>("focusType"), "number");
    engine->SetApplicationPause(true);
    EXPECT_EQ(Global<double>("pauseArg"), 1);
    // One focus and one pause event make two more runs: from 1 the count goes to 3.
    EXPECT_EQ(static_cast<int>(Global<double>("mainRuns")),
              runs + 2);  // the main script ran again each time
}

TEST_F(LuaBootTest, LoaderKeysBundlesAndIgnoresRepeatsAndUnknowns) {
    Boot();
    LuaLoader* loader = Lua()->Loader();
    // KeyOf drops the folder and lower-cases the rest. SupportKeyOf puts "corvanta_" behind the
    // "lua_" prefix, so "lua_core" becomes "lua_corvanta_core".
    EXPECT_EQ(LuaLoader::KeyOf("lua/Lua_Update"), "lua_update");
    EXPECT_EQ(LuaLoader::SupportKeyOf("lua_core"), "lua_corvanta_core");
    EXPECT_TRUE(loader->HasBundle("lua_common"));
    // Compared after a repeated add and an unknown removal, neither of which may change it.
    std::size_t count = loader->BundleCount();
    loader->AddBundle("lua/lua_common", false);  // already there: the first stays
    loader->RemoveBundle("lua/never_loaded");    // unknown: nothing happens
    EXPECT_EQ(loader->BundleCount(), count);
    // Named with its folder here and by its bare key in HasBundle; both reach the same entry. With
    // the bundle gone, chunks of the Common folder can no longer be read.
    loader->RemoveBundle("lua/lua_common");
    EXPECT_FALSE(loader->HasBundle("lua_common"));
    EXPECT_THROW(Lua()->DoFile("Common/Shared.lua"), lua::LuaException);
    // Opens the bundle again in the running state, with no new boot.
    Lua()->ReLoadBundle("lua/lua_common", false);
    EXPECT_EQ(Lua()->DoFile("Common/Shared.lua")[0].AsString(), "shared");
}

TEST_F(LuaBootTest, ManifestBundlesOutsideTheScriptFolderAreNotAdded) {
    // The name begins with "lua_" but has no "lua/" in front, so it must not count as a script
    // bundle. Finding lua_update below shows that the boot's own bundles were still added.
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
        // Reached only if nothing was thrown. FAIL returns from the test, so the catch below does
        // not see it.
        FAIL();
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("Missing/Script.lua"), std::string::npos) << e.what();
    }
    try {
        // An unfinished function is a syntax error. Text run through DoString has no file, so the
        // message carries the fixed kDoStringChunk name instead.
        Lua()->DoString("function (");
        FAIL();
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find(LuaManager::kDoStringChunk), std::string::npos)
            << e.what();
    }
    auto bytes = Lua()->State()->ReadChunk("Broken/Truncated.lua");
    ASSERT_TRUE(bytes);
    // Keeps the start of the chunk and loses its end, so loading must notice the missing bytes.
    std::string half(bytes->begin(), bytes->begin() + bytes->size() / 2);
    // The leading "@" is Lua's mark for a chunk name that is a file name.
    EXPECT_THROW(Lua()->State()->LoadBuffer(half, "@Broken/Truncated.lua"), lua::LuaException);
    // Runs frames after the errors, to show that the host still steps.
    Step(3);
}

TEST_F(LuaBootTest, ABundleThatIsNotAZipIsSkipped) {
    Pack();
    // Must come after Pack, which writes the real bundle, and before StartScene, which reads it.
    // The temporary stream closes at the end of this statement, so the text is on disk by then.
    std::ofstream(game / "StreamingAssets/lua/lua_update", std::ios::trunc) << "not a zip";
    StartScene();
    Step(5);
    // The patcher cannot be read: the boot stops at that step with a logged error, no crash.
    EXPECT_FALSE(GameManager::initialize);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Update/Patcher.lua"));
}

// Close called by a script of the state it closes: directly, from a frame event handler and from
// a coroutine. The state finishes closing once that call has returned; the host goes on, and
// every later call into the state fails cleanly.
class LuaBootCloseTest : public LuaBootTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LuaBootCloseTest, CloseFromAScriptLeavesTheHostRunning) {
    Boot();
    // The parameter follows a line that defines "manager", so each case can use that local, also
    // from inside a closure.
    Lua()->DoString(std::string("local manager = Corvanta.LuaHelper.GetLuaManager()\n") +
                    GetParam());
    // Enough frames for all the cases: the event handler closes on a frame, and the coroutine
    // first waits two steps.
    Step(5);
    EXPECT_FALSE(Lua()->IsOpen());
    EXPECT_EQ(Lua()->State(), nullptr);
    EXPECT_EQ(Lua()->Looper(), nullptr);
    // DoString and DoFile throw once the state is closed, while CallFunction returns an empty
    // result, as it does for a missing function.
    EXPECT_THROW(Lua()->DoString("x = 1"), lua::LuaException);
    EXPECT_THROW(Lua()->DoFile("Main.lua"), lua::LuaException);
    EXPECT_FALSE(Lua()->CallFunction("Main", {}).has_value());
    engine->SetApplicationFocus(false);  // not forwarded any more
    Step(5);
    EXPECT_FALSE(log->Contains(eng::LogLevel::Error, "Lua coroutine scheduler"));
}

INSTANTIATE_TEST_SUITE_P(
    Callers, LuaBootCloseTest,
    ::testing::Values("manager:Close() print_log('the rest of the chunk runs')",
                      "UpdateBeat:Add(function() manager:Close() end)",
                      "coroutine.start(function() coroutine.step(2) manager:Close() end)"));

TEST_F(LuaBootTest, ASecondBootReachesTheMainScriptAndTheOldStateGoesOn) {
    Boot();
    // Kept to tell the states apart and to look into the old one later; the second boot leaves it
    // open.
    lua::LuaState* first = Lua()->State();
    // A coroutine and a frame event handler of the first state.
    Lua()->DoString(R"(
        coroutine.start(function()
            local n = 0
            while true do coroutine.step(1) n = n + 1 print_log("old coroutine " .. n) end
        end)
        UpdateBeat:Add(function() oldBeats = (oldBeats or 0) + 1 end)
        Corvanta.LuaHelper.GetGameManager():CheckExtractResource())");
    // The pointer comparison is needed because mainCalled is already true in the first state.
    // Without it the wait would end at once.
    ASSERT_TRUE(StepUntil(
        [&] {
            return Lua()->State() != first && Lua()->IsOpen() &&
                   Lua()->State()->GetGlobal<lua::LuaValue>("mainCalled").AsBool();
        },
        200));
    std::size_t ok = 0;
    // Counts exact matches: one line for each of the two boots.
    for (const auto& m : log->Messages(eng::LogLevel::Info)) ok += m == "Initialize OK!!!";
    EXPECT_EQ(ok, 2u);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 0u) << log->Messages(eng::LogLevel::Error).front();
    EXPECT_TRUE(GameManager::initialize);
    EXPECT_TRUE(Lua()->DoExists("Main.lua"));
    EXPECT_EQ(Lua()->DoFile("Common/Shared.lua")[0].AsString(), "shared");
    // The old state's coroutine and frame events are still served.
    log->Clear();
    // A baseline after the second boot; together with the cleared log it makes sure that only the
    // next three frames count.
    const double beats = first->GetGlobal<double>("oldBeats");
    Step(3);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "old coroutine "));
    EXPECT_GT(first->GetGlobal<double>("oldBeats"), beats);
    // Lifecycle events go to the new main script.
    engine->SetApplicationFocus(false);
    EXPECT_EQ(Global<double>("focusArg"), 0);
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 0u);
}

TEST_F(LuaBootTest, TheManifestIsReopenedAfterEveryBundleWasUnloaded) {
    Boot();
    Lua()->DoString(R"(
        Corvanta.LuaHelper.GetLuaManager():UnloadAllAssetBundles()
        local res = Corvanta.LuaHelper.GetResManager()
        res:Initialize("StreamingAssets", function()
            reloaded = res.assetBundleManifest ~= nil
        end))");
    // The callback stores true or false, so waiting for any value other than nil ends in both
    // cases, and the next line checks which it was.
    ASSERT_TRUE(StepUntil([&] { return !Global<lua::LuaValue>("reloaded").IsNil(); }, 50));
    EXPECT_TRUE(Global<bool>("reloaded"));
    // A second signal from the patcher boots the scripts again, as the first did.
    log->Clear();
    const int runs = static_cast<int>(Global<double>("mainRuns"));
    Lua()->DoString("Corvanta.LuaHelper.GetGameManager():OnResourceInited()");
    ASSERT_TRUE(StepUntil([&] { return log->Contains("Initialize OK!!!"); }, 50));
    // Two more frames, so that a surplus run of the main script would show in the count. The state
    // is the same one, so mainRuns goes on from its old value.
    Step(2);
    EXPECT_EQ(static_cast<int>(Global<double>("mainRuns")), runs + 1);
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 0u);
}

TEST_F(LuaBootTest, AMissingManifestStopsTheBootWithAnError) {
    Pack();
    // remove returns false for a file that is not there, so the assert also proves that the
    // manifest was packed under this path.
    ASSERT_TRUE(std::filesystem::remove(game / "StreamingAssets/StreamingAssets"));
    StartScene();
    Step(20);
    EXPECT_FALSE(log->Contains("Initialize OK!!!"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error,
                              "Initialize failed: the bundle manifest StreamingAssets"));
    EXPECT_FALSE(GameManager::initialize);
}
