/*
 * Checks the settings that Application and Screen keep for the whole process: language and
 * platform names, folders, frame rate and screen size. They are reached through static calls, so
 * what one test sets stays set until Reset. Several checks therefore depend on the order of the
 * calls, such as a folder set by hand before the one it would otherwise follow.
 */
#include <gtest/gtest.h>

#include "platform/engine/system/Application.h"
#include "platform/engine/system/Screen.h"

using namespace corvanta::platform::engine;

TEST(Application, SystemLanguageParsesNamesAndTags) {
    struct Case {
        const char* text;
        SystemLanguage expected;
    };
    // Names match whatever their case, and with a space inside. Tags may use a hyphen or an
    // underscore, and an encoding or modifier after the language is ignored. Plain "zh" stays
    // Chinese; a region or script decides between the two written forms. Text that fits nothing
    // gives Unknown.
    const Case cases[] = {
        {"Chinese", SystemLanguage::Chinese},
        {"ChineseTraditional", SystemLanguage::ChineseTraditional},
        {"chinese simplified", SystemLanguage::ChineseSimplified},
        {"ARABIC", SystemLanguage::Arabic},
        {"zh", SystemLanguage::Chinese},
        {"zh-TW", SystemLanguage::ChineseTraditional},
        {"zh_HK", SystemLanguage::ChineseTraditional},
        {"zh-Hant-CN", SystemLanguage::ChineseTraditional},  // the script wins over the region
        {"zh-CN", SystemLanguage::ChineseSimplified},
        {"zh-Hans", SystemLanguage::ChineseSimplified},
        {"en_US.UTF-8", SystemLanguage::English},
        {"ko-KR", SystemLanguage::Korean},
        {"vi", SystemLanguage::Vietnamese},
        {"tr_TR@euro", SystemLanguage::Turkish},
        {"pt-BR", SystemLanguage::Portuguese},
        {"Unknown", SystemLanguage::Unknown},
        {"C", SystemLanguage::Unknown},
        {"", SystemLanguage::Unknown},
        {"Klingon", SystemLanguage::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSystemLanguage(c.text), c.expected) << c.text;
    // Every name parses back to its own value.
    for (int i = 0; i <= static_cast<int>(SystemLanguage::Unknown); ++i) {
        // The values must run from 0 without gaps and end with Unknown; a language placed after it
        // would escape this loop.
        auto lang = static_cast<SystemLanguage>(i);
        EXPECT_EQ(ParseSystemLanguage(SystemLanguageName(lang)), lang) << SystemLanguageName(lang);
    }
}

TEST(Application, PlatformNamesRoundTripAndAliasesParse) {
    // OSX has to stay the last platform for the loop to cover them all.
    for (int i = 0; i <= static_cast<int>(RuntimePlatform::OSX); ++i) {
        auto p = static_cast<RuntimePlatform>(i);
        EXPECT_EQ(ParseRuntimePlatform(RuntimePlatformName(p)), p);
    }
    // An alias only works for reading: the same platform is written out as "IPhone".
    EXPECT_EQ(ParseRuntimePlatform("ios"), RuntimePlatform::IPhone);
    EXPECT_EQ(ParseRuntimePlatform("android"), RuntimePlatform::Android);
    EXPECT_FALSE(ParseRuntimePlatform("amiga").has_value());

    Application::SetPlatform(RuntimePlatform::IPhone);
    EXPECT_TRUE(Application::IsIOS());
    EXPECT_FALSE(Application::IsAndroid());
    EXPECT_TRUE(Application::IsMobile());
    EXPECT_EQ(Application::PlatformName(), "IPhone");
}

TEST(Application, FoldersDropTrailingSlashesAndShippedFolderFollowsDataFolder) {
    Application::SetDataPath("/games/harbor/");
    EXPECT_EQ(Application::DataPath(), "/games/harbor");
    // With no shipped folder set, it is derived from the data folder.
    EXPECT_EQ(Application::StreamingAssetsPath(), "/games/harbor/StreamingAssets");
    Application::SetStreamingAssetsPath("/mnt/shipped//");
    // Once set by hand, the shipped folder no longer moves with the data folder.
    Application::SetDataPath("/elsewhere");
    EXPECT_EQ(Application::StreamingAssetsPath(), "/mnt/shipped");
    // For the root the slash is the whole path, so trimming must leave it.
    Application::SetPersistentDataPath("/");
    EXPECT_EQ(Application::PersistentDataPath(), "/");
}

TEST(Application, ResetRestoresDefaults) {
    const std::string id = Application::DeviceUniqueIdentifier();
    EXPECT_FALSE(id.empty());
    Application::SetDataPath("/x");
    Application::SetStreamingAssetsPath("/y");
    Application::SetDeviceUniqueIdentifier("abc");
    Application::SetTargetFrameRate(0);
    // A rate of 0 is stored as -1, which is also the default. The 30 set next makes the check
    // after Reset mean something.
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    Application::SetTargetFrameRate(30);
    Application::SetInternetReachability(NetworkReachability::NotReachable);
    Application::Quit();
    EXPECT_TRUE(Application::QuitRequested());

    Application::Reset();
    EXPECT_NE(Application::DataPath(), "/x");
    // The shipped folder follows the data folder again, so the one set by hand is really
    // forgotten.
    EXPECT_EQ(Application::StreamingAssetsPath(), Application::DataPath() + "/StreamingAssets");
    EXPECT_EQ(Application::DeviceUniqueIdentifier(), id);  // stable across resets
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    EXPECT_EQ(Application::InternetReachability(), NetworkReachability::ViaLocalAreaNetwork);
    EXPECT_FALSE(Application::QuitRequested());
    EXPECT_TRUE(Application::IsPlaying());
}

TEST(Screen, SafeAreaFollowsTheScreenUntilSet) {
    EXPECT_EQ(Screen::Width(), 1280);
    EXPECT_EQ(Screen::Height(), 720);
    EXPECT_FLOAT_EQ(Screen::Dpi(), 160.0f);
    Screen::SetSize(720, 1280);
    EXPECT_EQ(Screen::SafeArea().width, 720.0f);
    EXPECT_EQ(Screen::SafeArea().height, 1280.0f);
    Screen::SetSafeArea(Rect(0, 40, 720, 1200));
    Screen::SetSize(800, 600);
    // An area set by hand is kept as given, even where it is taller than the new screen.
    EXPECT_EQ(Screen::SafeArea().y, 40.0f);
    EXPECT_EQ(Screen::SafeArea().height, 1200.0f);
    Screen::SetSize(0, -5);  // never a zero-sized screen
    EXPECT_EQ(Screen::Width(), 1);
    EXPECT_EQ(Screen::Height(), 1);
    Screen::Reset();
    // Reset drops the area set by hand too; its width of 720 would show otherwise.
    EXPECT_EQ(Screen::SafeArea().width, 1280.0f);
}
