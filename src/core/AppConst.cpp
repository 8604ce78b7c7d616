/*
 * Derives channel-dependent answers from one number, SDKManager::currentChannel. Channel() maps it
 * to an SDKConfig value, ChannelValue() replaces values out of range by 0, and Row() picks the
 * edition's row in kChannels. The row supplies languages directly and endpoint labels as numbers,
 * which the current EndpointSettings turns into addresses. Those settings are shared between
 * threads behind g_endpointsLock, start as the embedded ones and can be replaced or reset at any
 * time.
 */
#include "core/AppConst.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/EndpointSettings.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Preferences.h"
#include "platform/ui/TextFlags.h"
#include "platform_services/SDKManager.h"

namespace corvanta {
namespace {

using platform::engine::Application;
using platform::engine::RuntimePlatform;
using platform::engine::SystemLanguage;

constexpr const char* kAllLanguages = "en,cn,arb,tw,tr,de,fr,es,ru";

// One row per edition (row 0: the default channel). Labels are numbers: U<update>, S<account>,
// S<backEnd>, L<upload>; the release build uses updateRelease, the test build updateTest.
struct ChannelRow {
    const char* languages;
    const char* defaultLanguage;
    int updateRelease, updateTest;
    int account, backEnd;
    int upload;
};

// The position of a row is its edition number, so rows must not be reordered or removed. The
// trailing numbers are the SDKConfig values that lead to the row: the odd one is the release, the
// even one the test build.
constexpr std::array<ChannelRow, 23> kChannels = {{
    {kAllLanguages, "cn", 1, 1, 1, 2, 1},  // 0
    {"en", "en", 2, 3, 1, 2, 2},           // 1, 2
    {"cn", "cn", 2, 3, 1, 2, 2},           // 3, 4
    {"en,cn,tw", "en", 2, 3, 2, 2, 1},     // 5, 6
    {kAllLanguages, "cn", 2, 3, 2, 2, 1},  // 7, 8
    {"cn,tw", "cn", 2, 3, 3, 2, 3},        // 9, 10
    {"tw", "tw", 2, 3, 4, 2, 4},           // 11, 12
    {"cn", "cn", 2, 3, 5, 2, 1},           // 13, 14
    {"ja,cn", "ja", 4, 5, 6, 6, 5},        // 15, 16
    {"cn,tw", "tw", 6, 7, 7, 7, 6},        // 17, 18
    {"kor", "kor", 8, 9, 8, 8, 7},         // 19, 20
    {"kor", "kor", 10, 11, 8, 8, 8},       // 21, 22
    {"cn", "cn", 12, 13, 1, 2, 1},         // 23, 24
    {"en", "en", 14, 15, 9, 9, 9},         // 25, 26
    {"tw", "tw", 16, 16, 2, 2, 1},         // 27, 28
    {"ru", "ru", 17, 18, 10, 10, 10},      // 29, 30
    {"tw", "tw", 16, 16, 2, 2, 1},         // 31, 32
    {"en", "en", 16, 16, 2, 2, 1},         // 33, 34
    {"en", "en", 6, 7, 7, 7, 6},           // 35, 36
    {"en,tw,cn", "en", 16, 16, 2, 2, 1},   // 37, 38
    {"cn", "cn", 19, 1, 1, 1, 11},         // 39, 40
    {"cn", "cn", 20, 21, 1, 1, 11},        // 41, 42
    {"en", "en", 6, 7, 7, 7, 6},           // 43, 44
}};

int ChannelValue() {
    const int v = static_cast<int>(AppConst::Channel());
    // Value 0, the default channel, also stands in for anything outside the SDKConfig range, so
    // the table lookup gets no negative index.
    return v >= 0 && v < kSDKConfigCount ? v : 0;
}

const ChannelRow& Row(int value) {
    // Integer division folds a release and test pair into one row: 9 and 10 both give 5, and 0
    // stays 0. There is no bounds check; with 23 rows the highest usable value is 44.
    return kChannels[(value + 1) / 2];
}

bool IsTestBuild(int value) {
    // Zero is even too, but it is the default channel and counts as a release.
    return value != 0 && value % 2 == 0;
}

// Keeps empty parts: "en,cn" gives two entries, and an empty text gives one empty entry.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // On the last part end is npos, which makes substr take everything that is left.
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Endpoint answers may be asked for from any thread, so the settings are swapped whole.
std::mutex g_endpointsLock;
// Null until the first use and again after ResetEndpoints(); read it through Endpoints().
std::shared_ptr<const EndpointSettings> g_endpoints;

// Callers get their own shared_ptr, so settings they are still reading survive a swap by
// LoadEndpoints() or ResetEndpoints(). The lock is needed only while the pointer is fetched or
// created.
std::shared_ptr<const EndpointSettings> Endpoints() {
    std::lock_guard lock(g_endpointsLock);
    if (!g_endpoints)
        g_endpoints = std::make_shared<const EndpointSettings>(EndpointSettings::Embedded());
    return g_endpoints;
}

}  // namespace

std::string AppConst::FrameworkRoot() {
    // Carries no trailing slash, unlike ResourcesRoot(), so callers add their own separator.
    return Application::DataPath() + "/" + AppName;
}

std::string AppConst::ResourcesRoot() {
    return Application::DataPath() + "/Resources/";
}

std::string AppConst::getDeviceUUID() {
    return Application::DeviceUniqueIdentifier();
}

std::string AppConst::getdeviceName() {
    return Application::DeviceName();
}

SDKConfig AppConst::Channel() {
    const int n = SDKManager::currentChannel;
    // Release channels become odd values and test channels even ones: 5 gives 9 and 1005 gives 10.
    // Numbers between the two ranges, such as 23, fall through to the default.
    if (n >= 1 && n <= 22) return static_cast<SDKConfig>(2 * n - 1);
    if (n >= 1001 && n <= 1022) return static_cast<SDKConfig>(2 * (n - 1000));
    return SDKConfig::SDK_Default;
}

int AppConst::UseZentrikSdk() {
    // The same folding as in Row(), so the edition number is also the row index: channels 5 and
    // 1005 both answer 5.
    return (ChannelValue() + 1) / 2;
}

std::string AppConst::GetSupportLanguage() {
    return Row(ChannelValue()).languages;
}

// The codes have to be spelled as in the language lists of kChannels, because GetDefaultLanguage()
// compares them as text. "th" and "vie" occur in no row, so on such a device without a stored
// choice the channel's default applies.
std::string AppConst::GetDeviceDefaultLanguage() {
    switch (Application::Language()) {
        case SystemLanguage::Arabic:
            return "arb";
        case SystemLanguage::Chinese:
        case SystemLanguage::ChineseSimplified:
            return "cn";
        case SystemLanguage::ChineseTraditional:
            return "tw";
        case SystemLanguage::French:
            return "fr";
        case SystemLanguage::German:
            return "de";
        case SystemLanguage::Japanese:
            return "ja";
        case SystemLanguage::Korean:
            return "kor";
        case SystemLanguage::Russian:
            return "ru";
        case SystemLanguage::Spanish:
            return "es";
        case SystemLanguage::Thai:
            return "th";
        case SystemLanguage::Turkish:
            return "tr";
        case SystemLanguage::Vietnamese:
            return "vie";
        default:
            return "en";
    }
}

std::string AppConst::GetDefaultLanguage() {
    const ChannelRow& row = Row(ChannelValue());
    // The device language is the fallback while no choice is stored, and it has to pass the same
    // test against the offered codes.
    const std::string stored =
        platform::engine::Preferences::GetString("lan", GetDeviceDefaultLanguage());
    const std::vector<std::string> offered = Split(row.languages, ',');
    bool storedOffered = false;
    // The loop does not stop at the stored code, because a "tr" or "ru" later in the list must
    // still switch on its text handling.
    for (const auto& code : offered) {
        if (code == "tr") {
            platform::ui::TextFlags::EnableTurkish();
        } else if (code == "ru") {
            platform::ui::TextFlags::EnableRussian();
        }
        if (code == stored) storedOffered = true;
    }
    // A single-language channel always starts in that language, whatever was stored.
    return offered.size() > 1 && storedOffered ? stored : row.defaultLanguage;
}

std::string AppConst::GetUpdateUrl() {
    const int value = ChannelValue();
    const ChannelRow& row = Row(value);
    // Channel 1005, for instance, has value 10, which is even, so row 5 supplies its updateTest
    // label, 3.
    return Endpoints()->Update(IsTestBuild(value) ? row.updateTest : row.updateRelease);
}

std::string AppConst::AccountServer() {
    return Endpoints()->Sdk(Row(ChannelValue()).account);
}

std::string AppConst::AccountBackServer() {
    return Endpoints()->Sdk(Row(ChannelValue()).backEnd);
}

std::string AppConst::PaymentAddr() {
    const int edition = UseZentrikSdk();
    // Release and test builds share an edition number, so both get the same payment address.
    if (edition != 3 && edition != 5) return "";
    switch (Application::Platform()) {
        case RuntimePlatform::Android:
            return Endpoints()->Payment(edition, PaymentStore::Google);
        case RuntimePlatform::IPhone:
            return Endpoints()->Payment(edition, PaymentStore::AppStore);
        default:
            return "";
    }
}

std::string AppConst::UplaodUrl() {
    return Endpoints()->Upload(Row(ChannelValue()).upload);
}

TranslationEndpoints AppConst::Translation() {
    // This is a copy, so the key from the environment never gets into the shared settings.
    TranslationEndpoints t = Endpoints()->Translation();
    // A key kept out of every settings file: the environment wins.
    if (const char* key = std::getenv("CORVANTA_TRANSLATION_API_KEY"); key && *key) t.apiKey = key;
    return t;
}

bool AppConst::LoadEndpoints(const std::string& path) {
    std::string error;
    // The file is read and checked before the lock is taken, so other threads can go on using the
    // current settings meanwhile.
    auto settings = EndpointSettings::LoadFile(path, &error);
    if (!settings) {
        platform::engine::Log::Error("endpoint settings " + path + " ignored: " + error);
        return false;
    }
    auto shared = std::make_shared<const EndpointSettings>(std::move(*settings));
    std::lock_guard lock(g_endpointsLock);
    g_endpoints = std::move(shared);
    return true;
}

void AppConst::ResetEndpoints() {
    std::lock_guard lock(g_endpointsLock);
    // The next call of Endpoints() finds null and builds the embedded settings again.
    g_endpoints.reset();
}

}  // namespace corvanta
