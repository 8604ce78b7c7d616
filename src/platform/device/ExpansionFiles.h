// A stand-in for the store's expansion-file downloader. Expansion files live on external storage
// in "<persistent data>/Android/obb/<package>", the main one named
// "main.<versionCode>.<package>.obb"; the queries look at the real folder, so a test or a game
// folder decides by putting the file there. A fetch is recorded and logged (the real downloader
// opens its download screen). Configured from game.json's "expansion" object.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvanta::platform::device {

class ExpansionFiles {
  public:
    struct Settings {
        bool externalStorage = true;
        std::string package = "com.corvanta.game";
        int versionCode = 1;
    };
    // Settings from game.json's "expansion" object ("externalStorage", "package",
    // "versionCode"); false with `error` on a member of the wrong kind.
    static bool ParseSettings(const nlohmann::json& j, Settings& settings, std::string& error);
    static void Configure(const Settings& settings);
    static const Settings& Current();

    // The folder of the expansion files; none without external storage.
    static std::optional<std::string> GetExpansionFilePath();
    // This version's main expansion file in `folder`; none when it is not there.
    static std::optional<std::string> GetMainOBBPath(const std::string& folder);
    // Starts the download of the expansion files.
    static void FetchOBB();
    static int FetchCount();
};

}  // namespace corvanta::platform::device
