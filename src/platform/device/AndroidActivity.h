// A stand-in for the game's Android activity and the engine's player class, defined on the
// Android bridge with the members the host relies on: the player class's static
// "currentActivity", the activity's statics "sChannel", "sAccountChannel", "sMoneyChannel" and
// its methods "doGameEvent", "GetDeveceUUID", "GetNotchScreenHeight" and "doRestart". It records
// what the host asked of it and sends SDK results back the way the activity does, as a message
// by name to a scene object. Configured from game.json's "android" object; tests drive it
// directly.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvanta::platform::device {

class AndroidActivity {
  public:
    static constexpr const char* kActivityClass = "com.corvanta.player.GameActivity";
    // Where SDK results go unless said otherwise.
    static constexpr const char* kResultObject = "GameManager";
    static constexpr const char* kResultMethod = "OnGameSDKCallBack";

    struct Settings {
        int channel = 0;
        std::string accountChannel = "zentrik";
        std::string moneyChannel = "default";
        std::string deviceUUID;  // empty: the application's device identifier
        int notchHeight = 0;
        // SDK results the activity sends on its own, each `after` seconds of game time.
        struct Result {
            double after = 0;
            std::string text;
        };
        std::vector<Result> results;
    };
    // Settings from game.json's "android" object (members: "channel", "accountChannel",
    // "moneyChannel", "deviceUUID", "notchHeight", "sdkResults": [{"after", "text"}]); false with
    // `error` on a member of the wrong kind. Members it leaves out keep their values.
    static bool ParseSettings(const nlohmann::json& j, Settings& settings, std::string& error);

    // Defines the player class and the activity on the bridge; a second call replaces them.
    static void Install(const Settings& settings);
    // Takes them away again (a device without the activity).
    static void Uninstall();
    static bool Installed();

    // What the host asked of the activity, oldest first.
    static const std::vector<std::string>& GameEvents();
    static const std::vector<int>& RestartRequests();

    // Sends an SDK result now, as a message to the named object. False (with a warning) when
    // the object does not exist or takes no such message.
    static bool SendSdkResult(const std::string& text, const std::string& object = kResultObject,
                              const std::string& method = kResultMethod);
    // Sends it in the input phase of the first frame at least `after` seconds from now.
    static void PostSdkResult(const std::string& text, double after = 0);
};

}  // namespace corvanta::platform::device
