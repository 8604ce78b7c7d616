// Corvanta.Application: the application's folders, platform, language, device facts,
// reachability and run settings, with the Corvanta.RuntimePlatform, Corvanta.SystemLanguage and
// Corvanta.NetworkReachability enumerations. Folders and facts are read-only for scripts.
#include <map>
#include <string>

#include "platform/engine/system/Application.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::Application;
using engine::NetworkReachability;
using engine::RuntimePlatform;
using engine::SystemLanguage;

// Publishes three name-to-number tables and the Application class to the script module. Each table
// is filled by walking an enumeration from 0 to a named last value and asking the engine for the
// name of each number, so scripts see the engine's own spelling. The class has static members
// only. Its platform, systemLanguage and internetReachability getters return plain ints, which
// scripts compare with the entries of those tables. A property is writable only where a setter is
// passed as well, as for targetFrameRate and runInBackground.
void RegisterLua_Application(LuaModule& m) {
    std::map<std::string, int> platforms;
    // The bound is inclusive and the steps are 1, so OSX has to stay the highest value and the
    // numbering has to start at 0 without gaps. A platform added after OSX would be missing from
    // the table.
    for (int p = 0; p <= static_cast<int>(RuntimePlatform::OSX); ++p)
        platforms[engine::RuntimePlatformName(static_cast<RuntimePlatform>(p))] = p;
    m.Value("RuntimePlatform", platforms);
    std::map<std::string, int> languages;
    // Unknown is the end of the walk and is published too, so scripts can test for it. If two
    // values shared a name, the later number would replace the earlier one in the map.
    for (int l = 0; l <= static_cast<int>(SystemLanguage::Unknown); ++l)
        languages[engine::SystemLanguageName(static_cast<SystemLanguage>(l))] = l;
    m.Value("SystemLanguage", languages);
    std::map<std::string, int> reachability;
    for (int r = 0; r <= static_cast<int>(NetworkReachability::ViaLocalAreaNetwork); ++r)
        reachability[engine::NetworkReachabilityName(static_cast<NetworkReachability>(r))] = r;
    m.Value("NetworkReachability", reachability);

    m.Class<Application>("Application")
        .StaticProperty("dataPath", &Application::DataPath)
        .StaticProperty("streamingAssetsPath", &Application::StreamingAssetsPath)
        .StaticProperty("persistentDataPath", &Application::PersistentDataPath)
        .StaticProperty("temporaryCachePath", &Application::TemporaryCachePath)
        .StaticProperty("platform", [] { return static_cast<int>(Application::Platform()); })
        .StaticProperty("platformName", &Application::PlatformName)
        .StaticProperty("isMobilePlatform", &Application::IsMobile)
        .StaticProperty("isEditor", &Application::IsEditor)
        .StaticProperty("systemLanguage", [] { return static_cast<int>(Application::Language()); })
        .StaticProperty("internetReachability",
                        [] { return static_cast<int>(Application::InternetReachability()); })
        .StaticProperty("deviceName", &Application::DeviceName)
        .StaticProperty("deviceModel", &Application::DeviceModel)
        .StaticProperty("deviceUniqueIdentifier", &Application::DeviceUniqueIdentifier)
        .StaticProperty("version", &Application::Version)
        .StaticProperty("isPlaying", &Application::IsPlaying)
        .StaticProperty("targetFrameRate", &Application::TargetFrameRate,
                        &Application::SetTargetFrameRate)
        .StaticProperty("runInBackground", &Application::RunInBackground,
                        &Application::SetRunInBackground)
        .Static("Quit", &Application::Quit);
}

}  // namespace corvanta::platform::lua::engine_wrap
