// A game folder as the runner boots it: game.json with the start scene and the device to
// emulate, StreamingAssets/ with the shipped bundles and Resources/ with built-in resources.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/AndroidActivity.h"
#include "platform/device/ExpansionFiles.h"

namespace corvanta::runner {

struct GameSettings {
    std::string folder;      // absolute path of the game folder
    std::string name;        // "name", default: the folder's name
    std::string startScene;  // "startScene", relative to the folder
    int screenWidth = 1280;
    int screenHeight = 720;
    float screenDpi = 160.0f;
    std::string platform = "Android";  // the platform the game believes it runs on
    std::string language = "English";  // the system language to emulate
    std::string deviceName = "Corvanta Emulated Device";
    std::string deviceModel = "corvanta-headless";
    std::string deviceId;  // empty: derived from the game's name
    int channel = 0;       // the channel number the publisher SDK reports
    // The Android activity stand-in ("android": its settings, or false for a device without
    // it); installed when the platform is Android. Its channel defaults to `channel`.
    bool androidActivity = true;
    platform::device::AndroidActivity::Settings android;
    platform::device::ExpansionFiles::Settings expansion;  // "expansion"
    float fixedStep = 0.02f;
    int targetFrameRate = 60;
    // "gameCenter": the stand-in social platform's player; absent: the device has none.
    bool gameCenter = false;
    std::string gameCenterUserName = "Local Player";
    std::string gameCenterUserId = "G:0000000001";
    bool gameCenterUnderage = false;
    bool gameCenterSignIn = true;       // false: every sign-in fails
    std::vector<std::string> warnings;  // keys of game.json that nothing reads
};

// Settings from the text of a game.json for the game in `folder` (absolute, normalised; the
// default name is its last component). Answers nothing and sets `error` when the text is not a
// JSON object, a member is of the wrong kind or out of range, or the start scene is missing.
std::optional<GameSettings> ParseGameSettings(std::string_view text, const std::string& folder,
                                              std::string& error);

// Reads GAME_DIR/game.json. Answers nothing and sets `error` when the folder or file is missing
// or malformed (with line and column) or the folder has not been packed (no StreamingAssets).
std::optional<GameSettings> LoadGameFolder(const std::string& folder, std::string& error);

}  // namespace corvanta::runner
