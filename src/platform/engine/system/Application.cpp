/*
 * Keeps the application's process-wide settings and converts platform, language and reachability
 * values to and from text. The settings live in one State, built from the host's environment on
 * first use and reached through Locked, which holds a single mutex while a short lambda reads or
 * changes it. Getters return copies, so no caller keeps a reference into the shared state. Reset
 * replaces the whole State with fresh defaults, dropping earlier overrides and a pending quit
 * request. Language parsing tries full names first and then locale tags.
 */
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Strings.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace corvanta::platform::engine {

namespace {

using corvanta::platform::engine::Lower;

// Lower case without separators, so "Chinese Traditional", "chinese_traditional" and
// "ChineseTraditional" all meet.
std::string Squash(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '_' || c == '-') continue;
        // tolower needs a value in the unsigned char range; a negative char passed directly would
        // be undefined behaviour.
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// Lets callers append "/name" without doubling the separator: "/data//" becomes "/data". The size
// check keeps a lone "/" as the root, and an empty path stays empty.
std::string StripTrailingSlashes(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
}

// Indexed by the numeric value of RuntimePlatform, in both directions, so the order must match the
// enumerators.
constexpr std::array<const char*, 6> kPlatformNames = {"Editor", "Linux",   "Android",
                                                       "IPhone", "Windows", "OSX"};

// Indexed by the numeric value of SystemLanguage, so the order must match the enumerators. The
// size comes from Unknown, which has to remain the last one. A list that is too short would still
// compile but leave null entries, which ParseSystemLanguage would then try to read.
constexpr std::array<const char*, static_cast<size_t>(SystemLanguage::Unknown) + 1> kLanguageNames =
    {
        "Afrikaans",
        "Arabic",
        "Basque",
        "Belarusian",
        "Bulgarian",
        "Catalan",
        "Chinese",
        "ChineseSimplified",
        "ChineseTraditional",
        "Czech",
        "Danish",
        "Dutch",
        "English",
        "Estonian",
        "Faroese",
        "Finnish",
        "French",
        "German",
        "Greek",
        "Hebrew",
        "Hindi",
        "Hungarian",
        "Icelandic",
        "Indonesian",
        "Italian",
        "Japanese",
        "Korean",
        "Latvian",
        "Lithuanian",
        "Malay",
        "Norwegian",
        "Polish",
        "Portuguese",
        "Romanian",
        "Russian",
        "SerboCroatian",
        "Slovak",
        "Slovenian",
        "Spanish",
        "Swedish",
        "Thai",
        "Turkish",
        "Ukrainian",
        "Vietnamese",
        "Unknown",
};

// Several tags may map to one language, as "no", "nb" and "nn" do. Tags must be lower case,
// because ParseTag lowers its input before comparing.
struct TagEntry {
    const char* tag;
    SystemLanguage language;
};

// ISO 639 primary subtags (and the old ones some systems still report).
constexpr TagEntry kTags[] = {
    {"af", SystemLanguage::Afrikaans},     {"ar", SystemLanguage::Arabic},
    {"eu", SystemLanguage::Basque},        {"be", SystemLanguage::Belarusian},
    {"bg", SystemLanguage::Bulgarian},     {"ca", SystemLanguage::Catalan},
    {"zh", SystemLanguage::Chinese},       {"cs", SystemLanguage::Czech},
    {"da", SystemLanguage::Danish},        {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},       {"et", SystemLanguage::Estonian},
    {"fo", SystemLanguage::Faroese},       {"fi", SystemLanguage::Finnish},
    {"fr", SystemLanguage::French},        {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},         {"he", SystemLanguage::Hebrew},
    {"iw", SystemLanguage::Hebrew},        {"hi", SystemLanguage::Hindi},
    {"hu", SystemLanguage::Hungarian},     {"is", SystemLanguage::Icelandic},
    {"id", SystemLanguage::Indonesian},    {"in", SystemLanguage::Indonesian},
    {"it", SystemLanguage::Italian},       {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},        {"lv", SystemLanguage::Latvian},
    {"lt", SystemLanguage::Lithuanian},    {"ms", SystemLanguage::Malay},
    {"no", SystemLanguage::Norwegian},     {"nb", SystemLanguage::Norwegian},
    {"nn", SystemLanguage::Norwegian},     {"pl", SystemLanguage::Polish},
    {"pt", SystemLanguage::Portuguese},    {"ro", SystemLanguage::Romanian},
    {"ru", SystemLanguage::Russian},       {"sh", SystemLanguage::SerboCroatian},
    {"hr", SystemLanguage::SerboCroatian}, {"sr", SystemLanguage::SerboCroatian},
    {"bs", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
    {"sl", SystemLanguage::Slovenian},     {"es", SystemLanguage::Spanish},
    {"sv", SystemLanguage::Swedish},       {"th", SystemLanguage::Thai},
    {"tr", SystemLanguage::Turkish},       {"uk", SystemLanguage::Ukrainian},
    {"vi", SystemLanguage::Vietnamese},
};

// "zh-TW", "zh_Hant_HK", "zh-CN": the script wins over the region.
SystemLanguage ChineseVariant(std::string_view rest) {
    std::string r = Lower(rest);
    for (char& c : r)
        if (c == '_') c = '-';
    // Compares whole subtags between dashes, not substrings, so "tw" matches in "hant-tw" but not
    // inside a longer subtag.
    auto has = [&](std::string_view sub) {
        size_t pos = 0;
        // The bound includes r.size() so that an empty last subtag is still visited; substr
        // accepts a start equal to the size. After the last subtag, pos becomes size + 1 and the
        // loop ends.
        while (pos <= r.size()) {
            size_t end = r.find('-', pos);
            if (end == std::string::npos) end = r.size();
            if (std::string_view(r).substr(pos, end - pos) == sub) return true;
            pos = end + 1;
        }
        return false;
    };
    // Both scripts are tested before any region, so "zh-Hans-TW" is Simplified although "tw" alone
    // would mean Traditional. With neither a known script nor a known region the result is plain
    // Chinese.
    if (has("hant")) return SystemLanguage::ChineseTraditional;
    if (has("hans")) return SystemLanguage::ChineseSimplified;
    if (has("tw") || has("hk") || has("mo")) return SystemLanguage::ChineseTraditional;
    if (has("cn") || has("sg")) return SystemLanguage::ChineseSimplified;
    return SystemLanguage::Chinese;
}

// Reduces a locale name to its primary subtag and looks that up: "en_US.UTF-8@euro" is cut to
// "en_US", then to "en", giving English. The remainder matters only for Chinese: "zh_Hant_HK"
// passes "Hant_HK" on to ChineseVariant. Names without a table entry, such as "C", give Unknown.
SystemLanguage ParseTag(std::string_view text) {
    // Locale names carry an encoding and a modifier: "en_US.UTF-8@euro".
    std::string_view s = text;
    if (size_t cut = s.find_first_of(".@"); cut != std::string_view::npos) s = s.substr(0, cut);
    // Without a separator sep is npos, and substr(0, npos) then takes the whole text as the
    // primary subtag.
    size_t sep = s.find_first_of("-_");
    std::string primary = Lower(s.substr(0, sep));
    std::string_view rest = sep == std::string_view::npos ? std::string_view() : s.substr(sep + 1);
    for (const TagEntry& e : kTags) {
        if (primary != e.tag) continue;
        return e.language == SystemLanguage::Chinese ? ChineseVariant(rest) : e.language;
    }
    return SystemLanguage::Unknown;
}

// Returns 64 lower-case hex digits, or an empty string if the digest fails.
std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half of the byte first: 0x3f gives '3' and then 'f'.
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::string DefaultDeviceName() {
    char host[256] = {};
    // The buffer starts zeroed and its last byte is withheld from the call, so the name stays
    // terminated even if it is cut short.
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
    return "localhost";
}

// Hashed, so that the machine id itself never reaches scripts, logs or servers.
std::string DefaultDeviceId() {
    std::string seed;
    // The first file with a non-empty first line wins. The clear keeps a failed attempt from
    // leaving anything in seed, so the fallback below is a plain empty check.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        if (in && std::getline(in, seed) && !seed.empty()) break;
        seed.clear();
    }
    // Without a machine id the host name is the seed, so renaming the host then changes the device
    // id.
    if (seed.empty()) seed = DefaultDeviceName();
    // The prefix and the cut to 40 of 64 digits are part of the id; changing either gives every
    // machine a new default one.
    return Sha256Hex("corvanta-device:" + seed).substr(0, 40);
}

std::string DefaultDataPath() {
    // The error_code overload reports a failure through ec instead of throwing, so an unreadable
    // working directory falls back to ".".
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : StripTrailingSlashes(cwd.string());
}

std::string SystemTemp() {
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : StripTrailingSlashes(tmp.string());
}

// Tries XDG_DATA_HOME, then HOME, then the temporary directory. The variables count only when they
// hold an absolute path, so an unset, empty or relative value moves on to the next choice. With
// HOME set to "/home/user/" the result is "/home/user/.local/share/corvanta". The path is only
// composed here; no directory is created.
std::string DefaultPersistentPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return StripTrailingSlashes(xdg) + "/corvanta";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return StripTrailingSlashes(home) + "/.local/share/corvanta";
    return SystemTemp() + "/corvanta-persistent";
}

// Members with an initializer here have fixed defaults; MakeDefaults fills in the paths and device
// strings.
struct State {
    std::string dataPath;
    // Empty until set explicitly; meanwhile the streaming path is derived from dataPath at each
    // read.
    std::optional<std::string> streamingAssetsPath;
    std::string persistentDataPath;
    std::string temporaryCachePath;
    RuntimePlatform platform = RuntimePlatform::Linux;
    SystemLanguage language = SystemLanguage::English;
    std::string deviceName;
    std::string deviceUniqueIdentifier;
    std::string deviceModel;
    NetworkReachability reachability = NetworkReachability::ViaLocalAreaNetwork;
    bool playing = true;
    std::string version = "1.0";
    // -1 stands for no limit; the setter stores either that or a positive rate.
    int targetFrameRate = -1;
    bool runInBackground = true;
    bool quitRequested = false;
};

// Reads files, environment variables and the host name, but never goes through Locked. It has to
// stay that way, because St() runs it on first use while the mutex is already held.
State MakeDefaults() {
    State s;
    s.dataPath = DefaultDataPath();
    s.persistentDataPath = DefaultPersistentPath();
    s.temporaryCachePath = SystemTemp() + "/corvanta";
    s.deviceName = DefaultDeviceName();
    s.deviceUniqueIdentifier = DefaultDeviceId();
    s.deviceModel = "Corvanta Headless";
    return s;
}

// A function-local static is built on first use, so settings can be used from other files' static
// initializers without depending on initialization order.
std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

// Call only with Mutex() held, as Locked does: the static makes construction thread-safe, but not
// later access to the members.
State& St() {
    static State s = MakeDefaults();
    return s;
}

// Runs f on the state under the lock and returns its result by value, because plain auto drops
// references. The mutex is not recursive, so f must not call Locked or any Application method, or
// it would deadlock.
template <typename F>
auto Locked(F&& f) {
    std::lock_guard lock(Mutex());
    return f(St());
}

}  // namespace

// The range check covers values cast from outside the enum, which yield "Unknown" instead of
// reading past the table.
const char* RuntimePlatformName(RuntimePlatform platform) {
    auto i = static_cast<size_t>(platform);
    return i < kPlatformNames.size() ? kPlatformNames[i] : "Unknown";
}

// Ignores case, spaces, dashes and underscores, so "OSX Player" becomes "osxplayer" and gives OSX.
// Table names are tried before the aliases. Unlike language parsing, an unrecognised name gives
// nullopt, so the caller has to choose a fallback.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) {
    const std::string n = Squash(name);
    for (size_t i = 0; i < kPlatformNames.size(); ++i)
        if (n == Squash(kPlatformNames[i])) return static_cast<RuntimePlatform>(i);
    if (n == "ios" || n == "iphoneplayer") return RuntimePlatform::IPhone;
    if (n == "mac" || n == "macos" || n == "osxplayer") return RuntimePlatform::OSX;
    if (n == "windowsplayer" || n == "win") return RuntimePlatform::Windows;
    if (n == "linuxplayer") return RuntimePlatform::Linux;
    return std::nullopt;
}

const char* SystemLanguageName(SystemLanguage language) {
    auto i = static_cast<size_t>(language);
    return i < kLanguageNames.size() ? kLanguageNames[i] : "Unknown";
}

SystemLanguage ParseSystemLanguage(std::string_view text) {
    const std::string n = Squash(text);
    // Catches text made up only of separators as well as empty text.
    if (n.empty()) return SystemLanguage::Unknown;
    for (size_t i = 0; i < kLanguageNames.size(); ++i)
        if (n == Squash(kLanguageNames[i])) return static_cast<SystemLanguage>(i);
    // Passes the original text, not the squashed form: ParseTag needs the separators, and "zh-TW"
    // squashed to "zhtw" would match no tag.
    return ParseTag(text);
}

const char* NetworkReachabilityName(NetworkReachability reachability) {
    switch (reachability) {
        case NetworkReachability::NotReachable:
            return "NotReachable";
        case NetworkReachability::ViaCarrierDataNetwork:
            return "ViaCarrierDataNetwork";
        case NetworkReachability::ViaLocalAreaNetwork:
            return "ViaLocalAreaNetwork";
    }
    // Reached only by a value outside the three enumerators. Having no default case lets compilers
    // warn when a new enumerator is not handled.
    return "NotReachable";
}

std::string Application::DataPath() {
    return Locked([](State& s) { return s.dataPath; });
}
void Application::SetDataPath(std::string_view path) {
    Locked([&](State& s) { s.dataPath = StripTrailingSlashes(path); });
}
std::string Application::StreamingAssetsPath() {
    return Locked([](State& s) {
        // Without an override this follows later SetDataPath calls: a data path of "/game" gives
        // "/game/StreamingAssets".
        return s.streamingAssetsPath ? *s.streamingAssetsPath : s.dataPath + "/StreamingAssets";
    });
}
// From here on the path no longer follows the data path; only Reset removes the override.
void Application::SetStreamingAssetsPath(std::string_view path) {
    Locked([&](State& s) { s.streamingAssetsPath = StripTrailingSlashes(path); });
}
std::string Application::PersistentDataPath() {
    return Locked([](State& s) { return s.persistentDataPath; });
}
void Application::SetPersistentDataPath(std::string_view path) {
    Locked([&](State& s) { s.persistentDataPath = StripTrailingSlashes(path); });
}
std::string Application::TemporaryCachePath() {
    return Locked([](State& s) { return s.temporaryCachePath; });
}
void Application::SetTemporaryCachePath(std::string_view path) {
    Locked([&](State& s) { s.temporaryCachePath = StripTrailingSlashes(path); });
}

RuntimePlatform Application::Platform() {
    return Locked([](State& s) { return s.platform; });
}
void Application::SetPlatform(RuntimePlatform platform) {
    Locked([&](State& s) { s.platform = platform; });
}

SystemLanguage Application::Language() {
    return Locked([](State& s) { return s.language; });
}
void Application::SetLanguage(SystemLanguage language) {
    Locked([&](State& s) { s.language = language; });
}

std::string Application::DeviceName() {
    return Locked([](State& s) { return s.deviceName; });
}
void Application::SetDeviceName(std::string_view name) {
    Locked([&](State& s) { s.deviceName = name; });
}
std::string Application::DeviceUniqueIdentifier() {
    return Locked([](State& s) { return s.deviceUniqueIdentifier; });
}
void Application::SetDeviceUniqueIdentifier(std::string_view id) {
    Locked([&](State& s) { s.deviceUniqueIdentifier = id; });
}
std::string Application::DeviceModel() {
    return Locked([](State& s) { return s.deviceModel; });
}
void Application::SetDeviceModel(std::string_view model) {
    Locked([&](State& s) { s.deviceModel = model; });
}

NetworkReachability Application::InternetReachability() {
    return Locked([](State& s) { return s.reachability; });
}
void Application::SetInternetReachability(NetworkReachability reachability) {
    Locked([&](State& s) { s.reachability = reachability; });
}

bool Application::IsPlaying() {
    return Locked([](State& s) { return s.playing; });
}
void Application::SetPlaying(bool playing) {
    Locked([&](State& s) { s.playing = playing; });
}

std::string Application::Version() {
    return Locked([](State& s) { return s.version; });
}
void Application::SetVersion(std::string_view version) {
    Locked([&](State& s) { s.version = version; });
}

int Application::TargetFrameRate() {
    return Locked([](State& s) { return s.targetFrameRate; });
}
void Application::SetTargetFrameRate(int fps) {
    // Zero and other negative values mean "no limit" as well; keep one spelling of it.
    Locked([&](State& s) { s.targetFrameRate = fps > 0 ? fps : -1; });
}

bool Application::RunInBackground() {
    return Locked([](State& s) { return s.runInBackground; });
}
void Application::SetRunInBackground(bool run) {
    Locked([&](State& s) { s.runInBackground = run; });
}

// Only raises a flag; nothing stops here. The code that drives the program has to poll
// QuitRequested, and the flag stays set until Reset.
void Application::Quit() {
    Locked([](State& s) { s.quitRequested = true; });
}
bool Application::QuitRequested() {
    return Locked([](State& s) { return s.quitRequested; });
}

void Application::Reset() {
    // Built before taking the lock, so other threads are not held up by the file reads and
    // hashing; only the move happens inside.
    State fresh = MakeDefaults();
    Locked([&](State& s) { s = std::move(fresh); });
}

}  // namespace corvanta::platform::engine
