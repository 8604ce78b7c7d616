// The SDK bridge in a booted game over the activity stand-in: the channel values it publishes,
// the calls it answers, SDK results and the back key reaching the scripts, and what happens off
// Android or without the activity. Also the expansion-file check at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boot/LuaHelper.h"
#include "platform/device/AndroidActivity.h"
#include "platform/device/ExpansionFiles.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Screen.h"
#include "platform/lua/LuaState.h"
#include "platform_services/DownloadObbExample.h"
#include "platform_services/SDKManager.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"

namespace corvanta::test {
namespace {

namespace eng = platform::engine;
namespace device = platform::device;

// Boots a whole game whose scripts note in the Lua table `seen` whatever the SDK bridge passes on.
// The tests compare that table, the log and the activity's own records.
class SDKManagerTest : public GameTest {
  protected:
    // The sources have to be in place before Boot. The patcher reports its resources ready at
    // once, so the boot waits for no update, and Main.lua sets up the `seen` table and the
    // callbacks the bridge calls.
    SDKManagerTest() {
        Source("lua/Update/Patcher.lua", R"(
            function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end)");
        Source("lua/Main.lua", R"(
            function Main() end
            seen = {}
            SDKClientCallback = {
                OnBackPressed = function() seen[#seen + 1] = "back" end,
                SDKCallback = function(text) seen[#seen + 1] = text end,
            })");
    }
    // Back presses and SDK results share one list, in the order they arrived.
    std::vector<std::string> Seen() {
        return LuaHelper::GetLuaManager()->State()->GetGlobal<std::vector<std::string>>("seen");
    }
    SDKManager& Sdk() { return *LuaHelper::GetSDKManager(); }
    // Platform, device id and activity are all set before Boot, because the channel values are
    // published during the start and the tests read them straight afterwards.
    void BootOn(eng::RuntimePlatform platform, bool withActivity) {
        eng::Application::SetPlatform(platform);
        eng::Application::SetDeviceUniqueIdentifier("uuid-7");
        if (withActivity) {
            device::AndroidActivity::Settings s;
            s.channel = 1005;
            s.accountChannel = "acct";
            s.moneyChannel = "store";
            s.notchHeight = 52;
            device::AndroidActivity::Install(s);
        }
        Boot();
    }
};

TEST_F(SDKManagerTest, OnAndroidTheActivityPublishesTheChannelsAndAnswers) {
    BootOn(eng::RuntimePlatform::Android, true);
    EXPECT_EQ(SDKManager::currentChannel, 1005);
    EXPECT_EQ(SDKManager::accountChannel, "acct");
    EXPECT_EQ(SDKManager::moneyChannel, "store");
    EXPECT_EQ(Sdk().GetDeveiceUUID(), "uuid-7");
    EXPECT_EQ(Sdk().GetDeveiceNotchScreenHeight(), 52);
    Sdk().DoGameEvent("tutorial_done");
    EXPECT_EQ(device::AndroidActivity::GameEvents(), std::vector<std::string>{"tutorial_done"});

    // Results come as messages from the activity; only JSON reaches the scripts.
    device::AndroidActivity::PostSdkResult(R"({"login":"ok"})");
    device::AndroidActivity::PostSdkResult("not json");
    Step(2);
    // Two results were posted and one arrived, so the text that is not JSON was held back from the
    // scripts.
    EXPECT_EQ(Seen(), std::vector<std::string>{R"({"login":"ok"})"});
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, R"({"login":"ok"})"));
    // "not json" is 8 characters long. The error gives this length and not the text, since a
    // result that cannot be parsed cannot have its credentials masked either.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "the SDK result (8 bytes) is not JSON"));
    EXPECT_FALSE(log->Contains("not json"));

    // Credentials in a result reach the scripts but not the log.
    const std::string login =
        R"({"login":"ok","data":{"accessToken":"t0k3n","sessionId":"s3ss","user":"mira"},"sign":"abc"})";
    device::AndroidActivity::PostSdkResult(login);
    Step(2);
    // The scripts get the text exactly as it was posted, with its original key order and real
    // values.
    EXPECT_EQ(Seen().back(), login);
    // The logged copy is written anew from the parsed JSON: the keys come out sorted (data, login,
    // sign), and masking reaches into the nested object as well as the top level. "user" is not a
    // credential and stays readable.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              R"({"data":{"accessToken":"***","sessionId":"***","user":"mira"},)"
                              R"("login":"ok","sign":"***"})"));
    // "abc" is searched for with its quotes, so that other log text holding these three letters
    // does not count as a leak.
    for (const char* secret : {"t0k3n", "s3ss", "\"abc\""})
        EXPECT_FALSE(log->Contains(secret)) << secret;

    // The same from a script.
    auto r = LuaHelper::GetLuaManager()->State()->DoString(R"(
        local sdk = Corvanta.LuaHelper.GetSDKManager()
        sdk:DoGameEvent("from_lua")
        sdk:OnGameSDKCallBack('{"pay":1}')
        return SDKManager.currentChannel .. " " .. SDKManager.moneyChannel .. " " ..
            sdk:GetDeveiceUUID() .. " " .. sdk:GetDeveiceNotchScreenHeight())",
                                                           "test");
    // The script joins the channel, the store name, the id and the notch height with spaces. Both
    // numbers must arrive in Lua as whole numbers to read 1005 and 52 here.
    EXPECT_EQ(r.at(0).AsString(), "1005 store uuid-7 52");
    EXPECT_EQ(device::AndroidActivity::GameEvents().back(), "from_lua");
    // No step lies between the script's call and this check: OnGameSDKCallBack delivers directly,
    // while results posted by the activity needed frames to arrive.
    EXPECT_EQ(Seen().back(), R"({"pay":1})");
}

TEST_F(SDKManagerTest, TheBackKeyCallsTheScriptsOncePerPress) {
    BootOn(eng::RuntimePlatform::Android, true);
    eng::Input::KeyDown(eng::KeyCode::Escape);
    Step(5);  // held
    eng::Input::KeyUp(eng::KeyCode::Escape);
    Step();
    eng::Input::KeyDown(eng::KeyCode::Backspace);
    Step();
    eng::Input::KeyUp(eng::KeyCode::Backspace);
    eng::Input::KeyDown(eng::KeyCode::Return);
    Step();
    // One entry for Escape, although it was held for five frames, and one for Backspace. Return is
    // not a back key and adds nothing.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"back", "back"}));
}

TEST_F(SDKManagerTest, OffAndroidTheActivityIsNeverAskedAndTheNotchFollowsTheScreen) {
    // The activity is installed all the same, so the defaults below show that the platform
    // decides, not a missing activity.
    BootOn(eng::RuntimePlatform::IPhone, true);
    EXPECT_EQ(SDKManager::currentChannel, 0);
    EXPECT_EQ(SDKManager::accountChannel, "zentrik");
    EXPECT_EQ(SDKManager::moneyChannel, "default");
    EXPECT_EQ(Sdk().GetDeveiceUUID(), "");
    Sdk().DoGameEvent("ignored");
    EXPECT_TRUE(device::AndroidActivity::GameEvents().empty());
    struct Case {
        int w, h, notch;
    };
    // Only the exact portrait size 1125 x 2436 has a notch of 38. The same screen turned sideways,
    // one pixel taller, or another size gives 0. The size changes after boot, so the height has to
    // be worked out on each call.
    for (const Case& c :
         {Case{1125, 2436, 38}, Case{2436, 1125, 0}, Case{1125, 2437, 0}, Case{1080, 1920, 0}}) {
        eng::Screen::SetSize(c.w, c.h);
        EXPECT_EQ(Sdk().GetDeveiceNotchScreenHeight(), c.notch) << c.w << "x" << c.h;
    }
}

TEST_F(SDKManagerTest, OnAndroidWithoutTheActivityTheDefaultsHold) {
    BootOn(eng::RuntimePlatform::Android, false);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "ClassNotFoundException"));
    EXPECT_EQ(SDKManager::currentChannel, 0);
    EXPECT_EQ(SDKManager::accountChannel, "zentrik");
    // The start has logged its error about the missing class. Clearing the log lets the count at
    // the end cover only the calls made after the boot.
    log->Clear();
    EXPECT_EQ(Sdk().GetDeveiceUUID(), "");
    EXPECT_EQ(Sdk().GetDeveiceNotchScreenHeight(), 0);
    Sdk().DoGameEvent("x");
    // With no activity the calls answer with defaults and log no further error.
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 0u);
}

using ExpansionCheckTest = EngineTest;

TEST_F(ExpansionCheckTest, FetchesOnlyOnAndroidWithStorageAndNoMainFile) {
    struct Case {
        eng::RuntimePlatform platform;
        bool externalStorage;
        bool mainFilePresent;
        int fetches;
    };
    // The first row meets every condition for a fetch, and each later row changes just one of
    // them, so a failure points to the condition that was ignored.
    const Case cases[] = {
        {eng::RuntimePlatform::Android, true, false, 1},
        {eng::RuntimePlatform::Android, true, true, 0},
        {eng::RuntimePlatform::Android, false, false, 0},
        {eng::RuntimePlatform::Linux, true, false, 0},
    };
    for (const Case& c : cases) {
        // A new folder for each row keeps the main file written in the second row from being found
        // by the later ones.
        TempDir dir;
        // The old engine is destroyed before the new one is built. With the assignment alone, the
        // new engine would be constructed while the old one still existed.
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        eng::Application::SetPlatform(c.platform);
        eng::Application::SetPersistentDataPath(dir.str());
        device::ExpansionFiles::Configure({c.externalStorage, "com.example.harbor", 4});
        if (c.mainFilePresent) {
            // The folder and the file name repeat the package name and the number 4 given to
            // Configure. If they differed, the file would not be found and the second row would
            // fetch.
            auto folder = dir.path() / "Android/obb/com.example.harbor";
            std::filesystem::create_directories(folder);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the component looks for it.
            std::ofstream(folder / "main.4.com.example.harbor.obb") << "data";
        }
        eng::SceneObject::Create("obb")->AddComponent<DownloadObbExample>();
        Step();
        EXPECT_EQ(device::ExpansionFiles::FetchCount(), c.fetches)
            << static_cast<int>(c.platform) << c.externalStorage << c.mainFilePresent;
    }
}

TEST_F(ExpansionCheckTest, RestartGoesToTheActivityOnAndroidOnly) {
    eng::Application::SetPlatform(eng::RuntimePlatform::Android);
    device::AndroidActivity::Install({});
    auto* obb = eng::SceneObject::Create("obb")->AddComponent<DownloadObbExample>();
    obb->doRestart(300);
    EXPECT_EQ(device::AndroidActivity::RestartRequests(), std::vector<int>{300});
    eng::Application::SetPlatform(eng::RuntimePlatform::Linux);
    obb->doRestart(100);
    // Still the one request from before: on another platform doRestart does not reach the
    // activity.
    EXPECT_EQ(device::AndroidActivity::RestartRequests().size(), 1u);
}

}  // namespace
}  // namespace corvanta::test
