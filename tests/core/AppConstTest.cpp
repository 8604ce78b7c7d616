/*
 * Checks the settings that depend on the release channel: languages, server addresses, payment
 * pages and translation endpoints. A test sets the channel number in SDKManager, and sometimes the
 * platform, the device language or a stored preference, then reads AppConst, which works its
 * answers out from that global state. Addresses come from built-in settings that a JSON file can
 * replace as a whole. The expected values sit in a table of labels, so that equal and different
 * addresses can be checked without spelling each one out. The fixture restores the global state
 * after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "core/AppConst.h"
#include "core/EndpointSettings.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Preferences.h"
#include "platform/ui/TextFlags.h"
#include "platform_services/SDKManager.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

using platform::engine::Application;
using platform::engine::LogLevel;
using platform::engine::Preferences;
using platform::engine::RuntimePlatform;
using platform::engine::SystemLanguage;
using platform::engine::TestLogSink;
using platform::ui::TextFlags;

// The channel number the SDK reports for a channel value.
int NumberFor(int value) {
    // Odd values are releases and even ones are tests: 9 gives (9 + 1) / 2 = 5, and 10 gives 1000
    // + 10 / 2 = 1005. Zero is the default channel and stays 0.
    if (value == 0) return 0;
    return value % 2 ? (value + 1) / 2 : 1000 + value / 2;
}

// The number is kept in a static, so it lasts until the next call or until the fixture's
// destructor puts back 0.
void SetChannel(int value) {
    SDKManager::currentChannel = NumberFor(value);
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are, which the byte comparison with the built-in
    // settings needs. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a temporary data folder, fresh preferences and a log sink. The channel, the
// endpoints and the application facts are process-wide, so the destructor resets them whatever the
// test did.
class AppConstTest : public ::testing::Test {
  protected:
    AppConstTest() {
        platform::engine::Log::SetConsole(false);
        log = TestLogSink::Install();
        Application::SetPersistentDataPath(dir.str());
        Preferences::Reset();
    }
    ~AppConstTest() override {
        platform::engine::Log::RemoveSink(log);
        SDKManager::currentChannel = 0;
        AppConst::ResetEndpoints();
        Application::Reset();
    }
    nlohmann::json RepositorySettings() {
        // Every call parses the file anew, so a test can edit its copy without touching another's.
        return nlohmann::json::parse(ReadFile(test::SourceDir() / "config/endpoints.json"));
    }
    // Writes into the temporary folder and returns the path for LoadEndpoints. Reusing a name
    // overwrites the earlier file.
    std::string WriteSettings(const std::string& text, const std::string& name = "endpoints.json") {
        const auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    test::TempDir dir;
    std::shared_ptr<TestLogSink> log;
};

TEST_F(AppConstTest, ChannelNumberFromTheSdk) {
    struct Case {
        int number;
        SDKConfig channel;
        int edition;
    };
    // Release n maps to channel value 2n - 1 and test number 1000 + n to 2n, for n from 1 to 22.
    // Just outside those ranges, at -1, 23, 999, 1000 and 1023, the default channel applies.
    const Case cases[] = {
        {0, SDKConfig::SDK_Default, 0},     {1, SDKConfig::SDK_E01, 1},
        {22, SDKConfig::SDK_E22, 22},       {1001, SDKConfig::SDK_E01_TEST, 1},
        {1005, SDKConfig::SDK_E05_TEST, 5}, {1022, SDKConfig::SDK_E22_TEST, 22},
        {23, SDKConfig::SDK_Default, 0},    {1000, SDKConfig::SDK_Default, 0},
        {1023, SDKConfig::SDK_Default, 0},  {-1, SDKConfig::SDK_Default, 0},
        {999, SDKConfig::SDK_Default, 0},
    };
    for (const Case& c : cases) {
        SDKManager::currentChannel = c.number;
        EXPECT_EQ(AppConst::Channel(), c.channel) << c.number;
        // The edition is the same for a release and its test: 5 and 1005 both give 5.
        EXPECT_EQ(AppConst::UseZentrikSdk(), c.edition) << c.number;
    }
    SDKManager::currentChannel = 1005;
    // 1005 is the test of edition 5, so its value is 2 * 5 = 10 and its languages are those of row
    // 5 in the table below.
    EXPECT_EQ(static_cast<int>(AppConst::Channel()), 10);
    EXPECT_EQ(AppConst::GetSupportLanguage(), "cn,tw");
}

TEST(SDKConfigTest, NamesOfAllValues) {
    EXPECT_STREQ(SDKConfigName(SDKConfig::SDK_Default), "SDK_Default");
    EXPECT_STREQ(SDKConfigName(static_cast<SDKConfig>(1)), "SDK_E01");
    EXPECT_STREQ(SDKConfigName(static_cast<SDKConfig>(2)), "SDK_E01_TEST");
    EXPECT_STREQ(SDKConfigName(static_cast<SDKConfig>(43)), "SDK_E22");
    EXPECT_STREQ(SDKConfigName(static_cast<SDKConfig>(44)), "SDK_E22_TEST");
    // Values run from 0 to 44; the first one past the end has an empty name rather than a null
    // one.
    EXPECT_STREQ(SDKConfigName(static_cast<SDKConfig>(45)), "");
    // Each value has to come back from its own name, which also proves that no two values share a
    // name.
    for (int v = 0; v < kSDKConfigCount; ++v) {
        auto back = SDKConfigFromName(SDKConfigName(static_cast<SDKConfig>(v)));
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_EQ(static_cast<int>(*back), v);
    }
    EXPECT_FALSE(SDKConfigFromName("SDK_E23").has_value());
    // Names are matched with their case.
    EXPECT_FALSE(SDKConfigFromName("sdk_default").has_value());
}

// The channel table: languages, default language and endpoint labels of every channel value.
struct ChannelCase {
    const char* languages;
    const char* defaultLanguage;
    const char* update;  // release label, or "release/test" pair
    const char* account;
    const char* backEnd;
    const char* upload;
};
const char* const kAll = "en,cn,arb,tw,tr,de,fr,es,ru";
// The row for a channel value is (value + 1) / 2, so row 0 is the default channel and values 9 and
// 10 both use row 5. Rows must stay in edition order, as nothing in them names their edition.
const ChannelCase kTable[23] = {
    {kAll, "cn", "U1", "S1", "S2", "L1"},       {"en", "en", "U2/U3", "S1", "S2", "L2"},
    {"cn", "cn", "U2/U3", "S1", "S2", "L2"},    {"en,cn,tw", "en", "U2/U3", "S2", "S2", "L1"},
    {kAll, "cn", "U2/U3", "S2", "S2", "L1"},    {"cn,tw", "cn", "U2/U3", "S3", "S2", "L3"},
    {"tw", "tw", "U2/U3", "S4", "S2", "L4"},    {"cn", "cn", "U2/U3", "S5", "S2", "L1"},
    {"ja,cn", "ja", "U4/U5", "S6", "S6", "L5"}, {"cn,tw", "tw", "U6/U7", "S7", "S7", "L6"},
    {"kor", "kor", "U8/U9", "S8", "S8", "L7"},  {"kor", "kor", "U10/U11", "S8", "S8", "L8"},
    {"cn", "cn", "U12/U13", "S1", "S2", "L1"},  {"en", "en", "U14/U15", "S9", "S9", "L9"},
    {"tw", "tw", "U16", "S2", "S2", "L1"},      {"ru", "ru", "U17/U18", "S10", "S10", "L10"},
    {"tw", "tw", "U16", "S2", "S2", "L1"},      {"en", "en", "U16", "S2", "S2", "L1"},
    {"en", "en", "U6/U7", "S7", "S7", "L6"},    {"en,tw,cn", "en", "U16", "S2", "S2", "L1"},
    {"cn", "cn", "U19/U1", "S1", "S1", "L11"},  {"cn", "cn", "U20/U21", "S1", "S1", "L11"},
    {"en", "en", "U6/U7", "S7", "S7", "L6"},
};

// Picks the side of the update cell that belongs to the channel. Row 5 holds "U2/U3", so value 9
// gives U2 and value 10 gives U3; a cell without a slash, such as U16, serves both.
std::string UpdateLabel(int value) {
    std::string cell = kTable[(value + 1) / 2].update;
    const auto slash = cell.find('/');
    if (slash == std::string::npos) return cell;
    return value % 2 ? cell.substr(0, slash) : cell.substr(slash + 1);
}

// Walks all 45 channels and answers each label's URL, checking that every channel with a label
// gets the same URL and that different labels never share one.
std::map<std::string, std::string> UrlsByLabel() {
    std::map<std::string, std::string> urls;
    // The first URL seen for a label is kept, because emplace does not overwrite, and each later
    // one is compared with it.
    auto note = [&](const std::string& label, const std::string& url, int value) {
        EXPECT_FALSE(url.empty()) << label << " for channel " << value;
        auto [it, added] = urls.emplace(label, url);
        EXPECT_EQ(it->second, url) << label << " differs for channel " << value;
    };
    for (int v = 0; v < kSDKConfigCount; ++v) {
        SetChannel(v);
        const ChannelCase& row = kTable[(v + 1) / 2];
        note(UpdateLabel(v), AppConst::GetUpdateUrl(), v);
        note(row.account, AppConst::AccountServer(), v);
        note(row.backEnd, AppConst::AccountBackServer(), v);
        note(row.upload, AppConst::UplaodUrl(), v);
    }
    // Turning the map round, from URL to label, makes a shared URL show up as an insertion that
    // fails.
    std::map<std::string, std::string> labelOf;
    for (const auto& [label, url] : urls) {
        auto [it, added] = labelOf.emplace(url, label);
        EXPECT_TRUE(added) << label << " and " << it->second << " share " << url;
    }
    // The walk leaves the last channel set, so the default is put back for the caller.
    SDKManager::currentChannel = 0;
    return urls;
}

TEST_F(AppConstTest, ChannelTableOverAllValues) {
    // A stored language that no channel offers forces the channel's own default, so the device
    // language has no part in this table.
    Preferences::SetString("lan", "none-offered");
    for (int v = 0; v < kSDKConfigCount; ++v) {
        SetChannel(v);
        ASSERT_EQ(static_cast<int>(AppConst::Channel()), v);
        const ChannelCase& row = kTable[(v + 1) / 2];
        EXPECT_EQ(AppConst::GetSupportLanguage(), row.languages) << v;
        EXPECT_EQ(AppConst::GetDefaultLanguage(), row.defaultLanguage) << v;
    }
    const auto urls = UrlsByLabel();
    // The labels are U1 to U21, S1 to S10 and L1 to L11, 42 in all, so a label missing from the
    // walk shows up here.
    EXPECT_EQ(urls.size(), 21u + 10u + 11u);
}

// Returns the scheme and host without the path. The search for a slash starts after "://" so that
// the scheme's own slashes are skipped; with no path the search finds nothing and the whole URL is
// returned.
std::string HostOf(const std::string& url) {
    const auto start = url.find("://") + 3;
    return url.substr(0, url.find('/', start));
}

TEST_F(AppConstTest, DefaultEndpointsFollowThePathShapes) {
    auto u = UrlsByLabel();
    for (int n = 1; n <= 21; ++n) {
        const std::string& url = u["U" + std::to_string(n)];
        EXPECT_TRUE(url.ends_with("/update")) << url;
        EXPECT_TRUE(url.find(".invalid/") != std::string::npos) << url;
    }
    // Derives the expected test address from a release by putting "_test" before the final
    // "/update", so a folder "ed" becomes "ed_test". The URL is copied first, as insert changes
    // the string in place.
    auto testOf = [&](const std::string& release) {
        std::string url = u[release];
        return url.insert(url.size() - std::string("/update").size(), "_test");
    };
    // Each pair is a release and its test. U1, the default channel's label, is also the test of
    // U19.
    const std::pair<const char*, const char*> pairs[] = {
        {"U2", "U3"},   {"U4", "U5"},   {"U6", "U7"},   {"U8", "U9"},  {"U10", "U11"},
        {"U12", "U13"}, {"U14", "U15"}, {"U17", "U18"}, {"U19", "U1"}, {"U20", "U21"}};
    for (auto [release, test] : pairs) EXPECT_EQ(u[test], testOf(release)) << test;

    // Labels within a group share a host, and the set size checked below makes sure that no two
    // groups do.
    const std::vector<std::vector<const char*>> sameCdn = {
        {"U1", "U12", "U13", "U19", "U20", "U21"},
        {"U2", "U3"},
        {"U4", "U5"},
        {"U6", "U7"},
        {"U8", "U9", "U10", "U11"},
        {"U14", "U15"},
        {"U16"},
        {"U17", "U18"}};
    std::set<std::string> groupHosts;
    for (const auto& group : sameCdn) {
        for (const char* label : group) EXPECT_EQ(HostOf(u[label]), HostOf(u[group[0]])) << label;
        groupHosts.insert(HostOf(u[group[0]]));
    }
    EXPECT_EQ(groupHosts.size(), sameCdn.size());

    // S2 and S3 are bare hosts, so HostOf returns them unchanged; the other eight carry the
    // "/backstage/sdk" path after the host.
    EXPECT_EQ(HostOf(u["S2"]), u["S2"]);
    EXPECT_EQ(HostOf(u["S3"]), u["S3"]);
    for (const char* s : {"S1", "S4", "S5", "S6", "S7", "S8", "S9", "S10"})
        EXPECT_EQ(u[s], HostOf(u[s]) + "/backstage/sdk") << s;

    // Upload addresses are built on an account server: L1 on S2, L2 and L3 on S3, and those in the
    // list below on a server that includes the backstage path.
    EXPECT_EQ(u["L1"], u["S2"] + "/file/add/localTest.ashx");
    EXPECT_EQ(u["L2"], u["S3"] + "/file/add/localTest.ashx");
    EXPECT_TRUE(u["L3"].starts_with(u["S3"] + "/file/add/") && u["L3"].ends_with(".ashx"));
    EXPECT_TRUE(u["L5"].find("/backstage/sdk/file/add/") != std::string::npos);
    // L7 and L8 both sit on S8, yet UrlsByLabel has already required them to differ, so the
    // difference lies after the shared prefix.
    const std::pair<const char*, const char*> onSdk[] = {{"L4", "S4"}, {"L6", "S7"}, {"L7", "S8"},
                                                         {"L8", "S8"}, {"L9", "S9"}, {"L10", "S10"},
                                                         {"L11", "S1"}};
    for (auto [l, s] : onSdk) EXPECT_TRUE(u[l].starts_with(u[s] + "/file/add/")) << l;
}

TEST_F(AppConstTest, SettingsFileReplacesHostsFoldersAndHandlers) {
    nlohmann::json s = RepositorySettings();
    s["cdn"]["cdn-global"] = "https://cdn.example.invalid/games/";  // trailing slash dropped
    s["update"]["U2"]["folder"] = "ed";
    s["sdk"]["S1"] = "https://one.example.invalid";
    s["sdk"]["S3"] = "http://three.example.invalid";
    s["upload"]["L3"]["handler"] = "up3";
    // The whole entry is replaced, not merged, so L5 now has a host and an edition but no handler.
    // Its address then ends in "/file/add/e8" with no ".ashx".
    s["upload"]["L5"] = {{"host", "https://five.example.invalid"}, {"edition", "e8"}};
    s["upload"]["L11"]["edition"] = "last";
    s["payment"]["E05"] = {{"google", "gp5"}, {"appstore", "as5"}};
    ASSERT_TRUE(AppConst::LoadEndpoints(WriteSettings(s.dump())));

    struct Case {
        int value;
        std::string update, account, upload;
    };
    // Channel 10 uses U3, which was not edited: its folder comes from U2, so "ed" turns into
    // "ed_test". Channel 1 uploads through L2 and channel 42 through L11, and both follow the
    // changed S3 and S1 hosts.
    const Case cases[] = {
        {1, "https://cdn.example.invalid/games/ed/update",
         "https://one.example.invalid/backstage/sdk",
         "http://three.example.invalid/file/add/localTest.ashx"},
        {10, "https://cdn.example.invalid/games/ed_test/update", "http://three.example.invalid",
         "http://three.example.invalid/file/add/up3.ashx"},
        {15, "https://cdn-jp.corvanta.invalid/japan/update",
         "https://sdk-6.corvanta.invalid/backstage/sdk",
         "https://five.example.invalid/backstage/sdk/file/add/e8"},
        {42, "https://cdn-main.corvanta.invalid/mainland3_test/update",
         "https://one.example.invalid/backstage/sdk",
         "https://one.example.invalid/backstage/sdk/file/add/last"},
    };
    for (const Case& c : cases) {
        SetChannel(c.value);
        EXPECT_EQ(AppConst::GetUpdateUrl(), c.update) << c.value;
        EXPECT_EQ(AppConst::AccountServer(), c.account) << c.value;
        EXPECT_EQ(AppConst::UplaodUrl(), c.upload) << c.value;
    }
    // Channel 9 is the release of edition 5, whose payment names were changed above. The platform
    // picks between the two names, and the host is the edited S3.
    SetChannel(9);
    Application::SetPlatform(RuntimePlatform::Android);
    EXPECT_EQ(AppConst::PaymentAddr(), "http://three.example.invalid/pay/google/gp5.ashx");
    Application::SetPlatform(RuntimePlatform::IPhone);
    EXPECT_EQ(AppConst::PaymentAddr(), "http://three.example.invalid/pay/appstore/as5.ashx");

    // The reset has to bring back both the host and the handler name, while the channel and
    // platform stay as set.
    AppConst::ResetEndpoints();
    EXPECT_EQ(AppConst::PaymentAddr(),
              "https://sdk-3.corvanta.invalid/pay/appstore/AppStorePayE05.ashx");
}

TEST_F(AppConstTest, BadSettingsFileKeepsTheCurrentEndpoints) {
    // Channel 10 has a test address, which is derived from U2 and U3, the very entries that
    // several of the bad files damage.
    SetChannel(10);
    const std::string before = AppConst::GetUpdateUrl();
    // Applies one change to a fresh copy of the good settings, so each case below fails for that
    // change alone.
    auto edited = [&](auto edit) {
        nlohmann::json s = RepositorySettings();
        edit(s);
        return s.dump();
    };
    // Most of these files are well-formed JSON and break a rule of the settings: a test label must
    // belong to its own release, a cdn must exist, a folder may hold no slash, and a host needs a
    // scheme and may have no query.
    const std::pair<const char*, std::string> cases[] = {
        {"not json", "{ \"cdn\": "},
        {"no update table", edited([](auto& s) { s.erase("update"); })},
        {"test label of another release",
         edited([](auto& s) { s["update"]["U3"]["testOf"] = "U4"; })},
        {"unknown cdn", edited([](auto& s) { s["update"]["U2"]["cdn"] = "nowhere"; })},
        {"folder with a slash", edited([](auto& s) { s["update"]["U2"]["folder"] = "../x"; })},
        {"host with a query", edited([](auto& s) { s["sdk"]["S3"] = "https://h.invalid?x=1"; })},
        {"host without scheme", edited([](auto& s) { s["sdk"]["S1"] = "sdk.invalid"; })},
        {"missing payment handler", edited([](auto& s) { s["payment"]["E03"].erase("google"); })},
        {"translation page with a query",
         edited([](auto& s) { s["translation"]["page"] = "https://t.invalid/?hl=en"; })},
        {"translation without its keyed address",
         edited([](auto& s) { s["translation"].erase("keyed"); })},
        {"translation key not a string", edited([](auto& s) { s["translation"]["apiKey"] = 7; })},
    };
    int n = 0;
    for (const auto& [what, text] : cases) {
        // The log is cleared for each case, so the count of one holds for a single file.
        log->Clear();
        EXPECT_FALSE(
            AppConst::LoadEndpoints(WriteSettings(text, "bad" + std::to_string(n++) + ".json")))
            << what;
        EXPECT_EQ(log->Count(LogLevel::Error), 1u) << what;
        // A rejected file changes nothing, even where the rest of it was valid.
        EXPECT_EQ(AppConst::GetUpdateUrl(), before) << what;
    }
    log->Clear();
    // A file that is not there is handled like a bad one: false and a single error.
    EXPECT_FALSE(AppConst::LoadEndpoints((dir.path() / "missing.json").string()));
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
}

TEST_F(AppConstTest, TranslationSettingsAreOptionalAndTheKeyMayComeFromTheEnvironment) {
    nlohmann::json s = RepositorySettings();
    // The block is written without a key, which is the one field that may be left out.
    s["translation"] = {{"page", "https://t.example.invalid/home/"},
                        {"web", "http://t.example.invalid"},
                        {"public", "https://t.example.invalid"},
                        {"keyed", "https://api.example.invalid"}};
    ASSERT_TRUE(AppConst::LoadEndpoints(WriteSettings(s.dump())));
    TranslationEndpoints t = AppConst::Translation();
    // The page loses its trailing slash, as the cdn address does in the test above.
    EXPECT_EQ(t.page, "https://t.example.invalid/home");
    EXPECT_EQ(t.web, "http://t.example.invalid");
    EXPECT_EQ(t.keyed, "https://api.example.invalid");
    EXPECT_EQ(t.apiKey, "");  // optional

    // A file without the block keeps the built-in addresses.
    s.erase("translation");
    // The previous load set other addresses, so this also shows that each load starts from the
    // built-in values and not from the last file.
    ASSERT_TRUE(AppConst::LoadEndpoints(WriteSettings(s.dump(), "old.json")));
    EXPECT_EQ(AppConst::Translation().page, "https://translate.corvanta.invalid");
    EXPECT_EQ(AppConst::Translation().apiKey, "");

    ::setenv("CORVANTA_TRANSLATION_API_KEY", "from-the-environment", 1);
    // The variable is set after the file was loaded and still counts, so it is read when
    // Translation is called. It belongs to the whole process and is removed again for the later
    // tests.
    EXPECT_EQ(AppConst::Translation().apiKey, "from-the-environment");
    ::unsetenv("CORVANTA_TRANSLATION_API_KEY");
}

TEST_F(AppConstTest, BuiltInSettingsAreTheRepositoryFile) {
    const std::string file = ReadFile(test::SourceDir() / "config/endpoints.json");
    // The comparison is byte for byte, so an edit to the JSON file, even to its spacing, has to
    // reach the built-in copy as well.
    EXPECT_EQ(std::string(EmbeddedEndpointsJson()), file);
    std::string error;
    EXPECT_TRUE(EndpointSettings::Parse(file, &error).has_value()) << error;
}

TEST_F(AppConstTest, PaymentAddressByChannelAndPlatform) {
    struct Case {
        int value;
        RuntimePlatform platform;
        const char* expected;  // "" or the expected path part
    };
    // The empty results have two causes: channels 9 and 5 can pay but run on a platform without a
    // store, while channels 0, 1, 7 and 11 have no payment page even on a phone.
    const Case cases[] = {
        {9, RuntimePlatform::IPhone, "/pay/appstore/"},
        {10, RuntimePlatform::Android, "/pay/google/"},
        {5, RuntimePlatform::Android, "/pay/google/"},
        {6, RuntimePlatform::IPhone, "/pay/appstore/"},
        {9, RuntimePlatform::Linux, ""},
        {5, RuntimePlatform::Editor, ""},
        {1, RuntimePlatform::Android, ""},
        {0, RuntimePlatform::IPhone, ""},
        {7, RuntimePlatform::Android, ""},
        {11, RuntimePlatform::IPhone, ""},
    };
    for (const Case& c : cases) {
        SetChannel(c.value);
        Application::SetPlatform(c.platform);
        const std::string address = AppConst::PaymentAddr();
        // An empty address has no host or ending to check, so the case ends here.
        if (*c.expected == '\0') {
            EXPECT_EQ(address, "") << c.value;
            continue;
        }
        EXPECT_TRUE(address.ends_with(".ashx")) << address;
        EXPECT_NE(address.find(c.expected), std::string::npos) << address;
        // Editions 3 (channels 5, 6) pay on the S2 host, edition 5 (9, 10) on the S3 host.
        SetChannel(c.value <= 6 ? 5 : 9);
        // Channels 5 and 9 have S2 and S3 as account servers, which are bare hosts, so "/pay/"
        // follows directly.
        const std::string host = AppConst::AccountServer();
        EXPECT_TRUE(address.starts_with(host + "/pay/")) << address << " on " << host;
    }
}

TEST_F(AppConstTest, DefaultLanguageCases) {
    struct Case {
        int value;
        std::optional<std::string> stored;
        SystemLanguage device;
        const char* expected;
    };
    // A stored language wins if the channel offers it. If one is stored but not offered, the
    // channel default applies and the device is not asked: channel 0 with "DE" on an English
    // device gives "cn", although "en" is on offer. The device language counts only when nothing
    // is stored.
    const Case cases[] = {
        {19, "en", SystemLanguage::English, "kor"},  // single-language channel
        {7, "de", SystemLanguage::English, "de"},
        {7, "ja", SystemLanguage::Japanese, "cn"},  // not offered: channel default
        {7, std::nullopt, SystemLanguage::German, "de"},
        {7, std::nullopt, SystemLanguage::Japanese, "cn"},
        {0, std::nullopt, SystemLanguage::Arabic, "arb"},
        {0, "DE", SystemLanguage::English, "cn"},  // exact match only
        {15, "cn", SystemLanguage::English, "cn"},
        {15, std::nullopt, SystemLanguage::Korean, "ja"},
        {10, "tw", SystemLanguage::English, "tw"},
        {29, "en", SystemLanguage::English, "ru"},
    };
    for (const Case& c : cases) {
        SetChannel(c.value);
        Application::SetLanguage(c.device);
        if (c.stored) {
            Preferences::SetString("lan", *c.stored);
        } else {
            // Without this the language of the case before would still be stored, and the device
            // language would never be reached.
            Preferences::DeleteKey("lan");
        }
        EXPECT_EQ(AppConst::GetDefaultLanguage(), c.expected)
            << c.value << " stored " << c.stored.value_or("(none)");
    }
}

TEST_F(AppConstTest, DefaultChannelSwitchesOnTurkishAndRussianText) {
    EXPECT_FALSE(TextFlags::Turkish());
    // The result is not needed: the call is made for its side effect on the text flags, which the
    // check before it shows to be off. The default channel offers both "tr" and "ru".
    AppConst::GetDefaultLanguage();
    EXPECT_TRUE(TextFlags::Turkish());
    EXPECT_TRUE(TextFlags::Russian());
}

TEST_F(AppConstTest, RussianChannelSwitchesOnRussianTextOnly) {
    // Channel 29 is in row 15, which offers "ru" alone.
    SetChannel(29);
    AppConst::GetDefaultLanguage();
    EXPECT_TRUE(TextFlags::Russian());
    EXPECT_FALSE(TextFlags::Turkish());
}

TEST_F(AppConstTest, DeviceLanguageCodes) {
    // Chinese without a script counts as simplified. Languages with no code of their own, here
    // Portuguese and Unknown, fall back to "en". The codes are the ones used in the channels'
    // language lists, though some, such as "th" and "vie", are offered by no channel in the table.
    const std::pair<SystemLanguage, const char*> cases[] = {
        {SystemLanguage::Arabic, "arb"},
        {SystemLanguage::Chinese, "cn"},
        {SystemLanguage::ChineseSimplified, "cn"},
        {SystemLanguage::ChineseTraditional, "tw"},
        {SystemLanguage::French, "fr"},
        {SystemLanguage::German, "de"},
        {SystemLanguage::Japanese, "ja"},
        {SystemLanguage::Korean, "kor"},
        {SystemLanguage::Russian, "ru"},
        {SystemLanguage::Spanish, "es"},
        {SystemLanguage::Thai, "th"},
        {SystemLanguage::Turkish, "tr"},
        {SystemLanguage::Vietnamese, "vie"},
        {SystemLanguage::English, "en"},
        {SystemLanguage::Portuguese, "en"},
        {SystemLanguage::Unknown, "en"},
    };
    for (auto [language, code] : cases) {
        Application::SetLanguage(language);
        EXPECT_EQ(AppConst::GetDeviceDefaultLanguage(), code);
    }
}

TEST_F(AppConstTest, PathsAndDeviceFacts) {
    Application::SetDataPath("/data/app");
    // The framework root has no slash at its end and the resources root has one, so code that
    // appends a file name must treat them differently.
    EXPECT_EQ(AppConst::FrameworkRoot(), "/data/app/Corvanta");
    EXPECT_EQ(AppConst::ResourcesRoot(), "/data/app/Resources/");
    Application::SetDeviceUniqueIdentifier("uuid-1");
    Application::SetDeviceName("phone");
    EXPECT_EQ(AppConst::getDeviceUUID(), "uuid-1");
    EXPECT_EQ(AppConst::getdeviceName(), "phone");
}

}  // namespace
}  // namespace corvanta
