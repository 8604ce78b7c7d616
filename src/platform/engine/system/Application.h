// Process-wide facts about the running application: its folders, the platform and device it
// runs on (or emulates), the system language, reachability and the run flags. The runner sets
// them from the game folder's settings; tests set what they need and call Reset() to start over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta::platform::engine {

// The platform the game believes it runs on. A headless host emulates a device, so this is a
// setting, not a detection.
enum class RuntimePlatform { Editor, Linux, Android, IPhone, Windows, OSX };

// "Editor", "Linux", "Android", "IPhone", "Windows", "OSX".
const char* RuntimePlatformName(RuntimePlatform platform);
// Case-insensitive; accepts the names above and "ios", "iphoneplayer", "mac", "macos",
// "windowsplayer", "linuxplayer".
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name);

enum class SystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    ChineseSimplified,
    ChineseTraditional,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hindi,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Malay,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    Unknown,
};

// The enumerator's name, e.g. "ChineseTraditional".
const char* SystemLanguageName(SystemLanguage language);
// Accepts enumerator names in any case ("Chinese", "chinesetraditional") and language tags or
// locale names ("zh", "zh-TW", "zh_Hant", "en_US.UTF-8"); anything else answers Unknown.
SystemLanguage ParseSystemLanguage(std::string_view text);

enum class NetworkReachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

const char* NetworkReachabilityName(NetworkReachability reachability);

// Every accessor is safe from any thread; folders are kept without a trailing slash.
class Application {
  public:
    // The application's own data folder. Default: the working directory at first use.
    static std::string DataPath();
    static void SetDataPath(std::string_view path);
    // The shipped, read-only files ("StreamingAssets"). Follows DataPath() + "/StreamingAssets"
    // until set explicitly.
    static std::string StreamingAssetsPath();
    static void SetStreamingAssetsPath(std::string_view path);
    // Where the game may write files that survive restarts. Default: $XDG_DATA_HOME/corvanta,
    // else $HOME/.local/share/corvanta, else a folder under the system temp folder.
    static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string_view path);
    // Scratch files the system may delete. Default: <system temp>/corvanta.
    static std::string TemporaryCachePath();
    static void SetTemporaryCachePath(std::string_view path);

    static RuntimePlatform Platform();
    static void SetPlatform(RuntimePlatform platform);
    static std::string PlatformName() { return RuntimePlatformName(Platform()); }
    static bool IsAndroid() { return Platform() == RuntimePlatform::Android; }
    static bool IsIOS() { return Platform() == RuntimePlatform::IPhone; }
    static bool IsMobile() { return IsAndroid() || IsIOS(); }
    static bool IsEditor() { return Platform() == RuntimePlatform::Editor; }

    static SystemLanguage Language();
    static void SetLanguage(SystemLanguage language);

    // Device facts. The unique identifier defaults to a stable value derived from the machine
    // (never the raw machine id), so it is the same on every run on one machine.
    static std::string DeviceName();
    static void SetDeviceName(std::string_view name);
    static std::string DeviceUniqueIdentifier();
    static void SetDeviceUniqueIdentifier(std::string_view id);
    static std::string DeviceModel();
    static void SetDeviceModel(std::string_view model);

    static NetworkReachability InternetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    // True while the game runs (there is no edit mode in this host, so true by default).
    static bool IsPlaying();
    static void SetPlaying(bool playing);

    static std::string Version();
    static void SetVersion(std::string_view version);

    // Frames per second the runner aims for in real-time mode; -1 means no limit.
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);

    static bool RunInBackground();
    static void SetRunInBackground(bool run);

    // Asks the runner to stop after the current frame; the request stays until Reset().
    static void Quit();
    static bool QuitRequested();

    // Back to the defaults (tests; one process may run several games in a row).
    static void Reset();
};

}  // namespace corvanta::platform::engine
