// The Android bridge with the activity stand-in behind it, and the expansion-file queries.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/device/AndroidActivity.h"
#include "platform/device/AndroidBridge.h"
#include "platform/device/ExpansionFiles.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::test {
namespace {

namespace eng = platform::engine;
using namespace platform::device;

// Keeps the texts of the SDK results it is sent.
class ResultReceiver : public eng::Component {
  public:
    // Answers false for other messages, leaving them unhandled. The cast throws unless the
    // argument holds exactly a std::string, so a result sent as another type fails the test.
    bool OnMessage(std::string_view method, const std::any& argument) override {
        if (method != AndroidActivity::kResultMethod) return false;
        texts.push_back(std::any_cast<std::string>(argument));
        return true;
    }
    // In order of arrival, which the tests compare.
    std::vector<std::string> texts;
};

using DeviceStandInTest = EngineTest;

TEST_F(DeviceStandInTest, TheActivityAnswersThroughTheBridgeAndRecordsWhatItWasAsked) {
    eng::Application::SetDeviceUniqueIdentifier("device-1");
    // accountChannel is left alone, so the sAccountChannel check below sees the default, while the
    // other fields must come back as set here.
    AndroidActivity::Settings s;
    s.channel = 1005;
    s.moneyChannel = "store";
    s.notchHeight = 44;
    AndroidActivity::Install(s);
    // Takes the route game code takes: the player class, its static currentActivity, then fields
    // and methods by name.
    AndroidJavaClass player(AndroidBridge::kPlayerClass);
    AndroidJavaObject activity = player.GetStaticObject("currentActivity");
    ASSERT_TRUE(activity.Valid());
    EXPECT_EQ(activity.GetStaticInt("sChannel"), 1005);
    EXPECT_EQ(activity.GetStaticString("sAccountChannel"), "zentrik");
    EXPECT_EQ(activity.GetStaticString("sMoneyChannel"), "store");
    EXPECT_EQ(activity.CallString("GetDeveceUUID"), "device-1");
    EXPECT_EQ(activity.CallInt("GetNotchScreenHeight"), 44);
    activity.Call("doGameEvent", {std::string("level_up")});
    activity.Call("doRestart", {500});
    EXPECT_EQ(AndroidActivity::GameEvents(), std::vector<std::string>{"level_up"});
    EXPECT_EQ(AndroidActivity::RestartRequests(), std::vector<int>{500});
    // Proves that the correct calls above logged no errors, before the wrong ones start.
    EXPECT_EQ(log->Count(eng::LogLevel::Error), 0u);

    // Wrong calls fail as a bridge call does: one error line and a neutral answer.
    struct Bad {
        // Each call checks its own neutral answer; the line is a fragment that the error log must
        // contain.
        std::function<void()> call;
        const char* line;
    };
    // Covers an unknown method, an unknown field, an int field read as a string, a wrong argument
    // type and an unknown class.
    const Bad bad[] = {
        {[&] { EXPECT_EQ(activity.CallInt("NoSuchMethod"), 0); }, "NoSuchMethodError"},
        {[&] { EXPECT_EQ(activity.GetStaticString("sNothing"), ""); }, "NoSuchFieldError"},
        {[&] { EXPECT_EQ(activity.GetStaticString("sChannel"), ""); }, "has type int"},
        {[&] { activity.Call("doGameEvent", {42}); }, "argument 1 is not a String"},
        {[&] { EXPECT_FALSE(AndroidJavaClass("com.nobody.Nothing").Valid()); },
         "ClassNotFoundException: com.nobody.Nothing"},
    };
    for (const Bad& b : bad) {
        // Cleared for each case, so the count of exactly one error belongs to this call alone.
        log->Clear();
        b.call();
        EXPECT_EQ(log->Count(eng::LogLevel::Error), 1u) << b.line;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, b.line)) << b.line;
    }
    // Still the single "level_up": the call with 42 was refused before anything was recorded.
    EXPECT_EQ(AndroidActivity::GameEvents().size(), 1u);

    // Without the activity, the player class is gone too.
    AndroidActivity::Uninstall();
    EXPECT_FALSE(AndroidActivity::Installed());
    EXPECT_FALSE(AndroidJavaClass(AndroidBridge::kPlayerClass).Valid());
    // The handle was obtained while the activity existed. Once disposed, it must answer with an
    // empty string rather than fail.
    activity.Dispose();
    EXPECT_EQ(activity.CallString("GetDeveceUUID"), "");
}

TEST_F(DeviceStandInTest, SdkResultsArriveAsMessagesOnTheFrameTheyAreDue) {
    // The object's name matters: PostSdkResult below is given no target, and its text is expected
    // at "GameManager".
    auto* receiver = eng::SceneObject::Create("GameManager")->AddComponent<ResultReceiver>();
    AndroidActivity::Settings s;
    // Scheduled with a delay of 0.1. One step is too short for it and five more are enough, so the
    // result posted later, without a delay, arrives first.
    s.results = {{0.1, R"({"code":1})"}};
    AndroidActivity::Install(s);
    AndroidActivity::PostSdkResult("{\"code\":2}");
    EXPECT_TRUE(receiver->texts.empty());  // never inside the call
    Step();
    EXPECT_EQ(receiver->texts, std::vector<std::string>{"{\"code\":2}"});
    Step(5);
    EXPECT_EQ(receiver->texts, (std::vector<std::string>{"{\"code\":2}", "{\"code\":1}"}));
    // A missing target is reported by the false answer and a warning, not by an error.
    EXPECT_FALSE(AndroidActivity::SendSdkResult("x", "Nobody"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "no object Nobody"));
}

TEST_F(DeviceStandInTest, SettingsFromGameJson) {
    AndroidActivity::Settings s;
    std::string error;
    // Keys present in the JSON replace the defaults, and absent ones keep them: moneyChannel is
    // not given and stays "default".
    ASSERT_TRUE(AndroidActivity::ParseSettings(
        nlohmann::json::parse(R"({"channel": 7, "accountChannel": "acct", "notchHeight": 30,
                                  "sdkResults": [{"after": 2, "text": "{}"}]})"),
        s, error))
        << error;
    EXPECT_EQ(s.channel, 7);
    EXPECT_EQ(s.accountChannel, "acct");
    EXPECT_EQ(s.moneyChannel, "default");
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].after, 2.0);
    // In turn: not an object, a number given as text, a value beyond a 32-bit int (3000000000 >
    // 2147483647), a result without its text, and a results entry that is not an array.
    for (const char* bad : {R"([])", R"({"channel": "7"})", R"({"channel": 3000000000})",
                            R"({"sdkResults": [{"after": 1}]})", R"({"sdkResults": {}})"}) {
        AndroidActivity::Settings t;
        // Emptied each time, so a message left by the previous case cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(AndroidActivity::ParseSettings(nlohmann::json::parse(bad), t, error)) << bad;
        EXPECT_NE(error, "") << bad;
    }
    ExpansionFiles::Settings e;
    EXPECT_TRUE(ExpansionFiles::ParseSettings(
        nlohmann::json::parse(R"({"package": "com.example.game", "versionCode": 12})"), e, error));
    EXPECT_EQ(e.versionCode, 12);
    // The package name becomes a folder name in the expansion path, so separators and ".." must be
    // refused. A negative version and a non-boolean externalStorage are refused too.
    for (const char* bad : {R"({"package": "../../etc"})", R"({"package": "a/b"})",
                            R"({"versionCode": -1})", R"({"externalStorage": 1})"}) {
        ExpansionFiles::Settings t;
        EXPECT_FALSE(ExpansionFiles::ParseSettings(nlohmann::json::parse(bad), t, error)) << bad;
    }
}

TEST_F(DeviceStandInTest, TheExpansionFolderAndItsMainFile) {
    TempDir dir;
    // The expansion folder is derived from this path, which keeps the test's files inside the
    // temporary directory.
    eng::Application::SetPersistentDataPath(dir.str());
    ExpansionFiles::Configure({true, "com.example.game", 3});
    // The folder is only computed: it has a value although the directory is not created until
    // later.
    auto folder = ExpansionFiles::GetExpansionFilePath();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, dir.str() + "/Android/obb/com.example.game");
    EXPECT_FALSE(ExpansionFiles::GetMainOBBPath(*folder).has_value());
    std::filesystem::create_directories(*folder);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next query. Version 2 does not match the configured 3 and must not be taken.
    std::ofstream(*folder + "/main.2.com.example.game.obb") << "old version";
    EXPECT_FALSE(ExpansionFiles::GetMainOBBPath(*folder).has_value());
    std::ofstream(*folder + "/main.3.com.example.game.obb") << "data";
    // Comparing the optional with a string also fails when it is empty, so no separate has_value
    // check is needed.
    EXPECT_EQ(ExpansionFiles::GetMainOBBPath(*folder), *folder + "/main.3.com.example.game.obb");
    // With the first setting off there is no folder at all, even though the directory still exists
    // on disk.
    ExpansionFiles::Configure({false, "com.example.game", 3});
    EXPECT_FALSE(ExpansionFiles::GetExpansionFilePath().has_value());
    // The request is counted even while no expansion folder is available.
    ExpansionFiles::FetchOBB();
    EXPECT_EQ(ExpansionFiles::FetchCount(), 1);
}

}  // namespace
}  // namespace corvanta::test
