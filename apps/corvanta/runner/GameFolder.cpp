/*
 * Turns a game.json into a GameSettings that the runner can boot from. LoadGameFolder checks the
 * folder on disk and reads the file, while ParseGameSettings takes the text directly; both hand
 * the parsed JSON to SettingsFrom. There the defaults of GameSettings stay in place for absent
 * members, unknown keys become warnings, and the first bad value ends the parse with an error.
 * Settings are returned only when the start scene, step and screen size have passed the final
 * checks.
 */
#include "runner/GameFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine/system/JsonNumber.h"
#include "platform/engine/system/JsonText.h"

namespace corvanta::runner {
namespace fs = std::filesystem;
namespace eng = platform::engine;
namespace {

using json = nlohmann::json;

// Reads one member into `out` when it is there; false with `error` naming the member when it
// is of the wrong kind or a number `out` cannot hold.
template <class T>
bool Member(const json& object, const char* key, const std::string& path, T& out,
            std::string& error) {
    // An absent member is no error: `out` keeps its default. `path` is the prefix for messages, so
    // "screen." and "width" are reported as "screen.width".
    auto it = object.find(key);
    if (it == object.end()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) {
            error = "\"" + path + key + "\" must be a string";
            return false;
        }
        out = it->get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) {
            error = "\"" + path + key + "\" must be true or false";
            return false;
        }
        out = it->get<bool>();
    } else {
        std::string why;
        if (!eng::JsonNumberTo(*it, out, why)) {
            error = "\"" + path + key + "\": " + why;
            return false;
        }
    }
    return true;
}

// `source` appears only in the warnings. Errors come back without the file name, which
// LoadGameFolder puts in front.
std::optional<GameSettings> SettingsFrom(const json& j, const std::string& folder,
                                         const std::string& source, std::string& error) {
    if (!j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    GameSettings s;
    s.folder = folder;
    // Set before "name" is read so that the member can replace it. /games/demo gives "demo"; a
    // trailing slash would give an empty name, which is why the folder must arrive normalised.
    s.name = fs::path(folder).filename().string();
    auto warn = [&](const std::string& where, const std::vector<std::string>& problems) {
        for (const std::string& p : problems) s.warnings.push_back(source + ": " + where + p);
    };
    // Unknown keys only warn and never stop the game. A key that is newly read below has to be
    // added to its list here too, or it will be reported as unknown.
    warn("", eng::UnknownKeys(
                 j, {"name", "startScene", "screen", "platform", "language", "device", "channel",
                     "fixedStep", "targetFrameRate", "gameCenter", "android", "expansion"}));
    // "android" may also be a plain true or false, which has no keys to check.
    if (auto android = j.find("android"); android != j.end() && android->is_object())
        warn("\"android\": ",
             eng::UnknownKeys(*android, {"channel", "accountChannel", "moneyChannel", "deviceUUID",
                                         "notchHeight", "sdkResults"}));
    if (auto expansion = j.find("expansion"); expansion != j.end() && expansion->is_object())
        warn("\"expansion\": ",
             eng::UnknownKeys(*expansion, {"externalStorage", "package", "versionCode"}));
    if (auto screen = j.find("screen"); screen != j.end())
        warn("\"screen\": ", eng::UnknownKeys(*screen, {"width", "height", "dpi"}));
    if (auto device = j.find("device"); device != j.end())
        warn("\"device\": ", eng::UnknownKeys(*device, {"name", "model", "uniqueId"}));
    if (auto gc = j.find("gameCenter"); gc != j.end())
        warn("\"gameCenter\": ",
             eng::UnknownKeys(*gc, {"userName", "userId", "underage", "signIn"}));
    // From here on `ok` carries the result through the groups. The && chains stop at the first
    // failure, so `error` describes that member and is not overwritten by a later one.
    bool ok =
        Member(j, "name", "", s.name, error) && Member(j, "startScene", "", s.startScene, error);
    if (auto screen = j.find("screen"); ok && screen != j.end() && screen->is_object()) {
        ok = Member(*screen, "width", "screen.", s.screenWidth, error) &&
             Member(*screen, "height", "screen.", s.screenHeight, error) &&
             Member(*screen, "dpi", "screen.", s.screenDpi, error);
    }
    ok = ok && Member(j, "platform", "", s.platform, error) &&
         Member(j, "language", "", s.language, error);
    if (auto device = j.find("device"); ok && device != j.end() && device->is_object()) {
        ok = Member(*device, "name", "device.", s.deviceName, error) &&
             Member(*device, "model", "device.", s.deviceModel, error) &&
             Member(*device, "uniqueId", "device.", s.deviceId, error);
    }
    if (auto gc = j.find("gameCenter"); ok && gc != j.end()) {
        if (!gc->is_object()) {
            error = "\"gameCenter\" must be an object";
            return std::nullopt;
        }
        s.gameCenter = true;
        ok = Member(*gc, "userName", "gameCenter.", s.gameCenterUserName, error) &&
             Member(*gc, "userId", "gameCenter.", s.gameCenterUserId, error) &&
             Member(*gc, "underage", "gameCenter.", s.gameCenterUnderage, error) &&
             Member(*gc, "signIn", "gameCenter.", s.gameCenterSignIn, error);
    }
    ok = ok && Member(j, "channel", "", s.channel, error) &&
         Member(j, "fixedStep", "", s.fixedStep, error) &&
         Member(j, "targetFrameRate", "", s.targetFrameRate, error);
    if (!ok) return std::nullopt;
    // Has to run after "channel" was read and before "android" is parsed. With "channel": 7 and no
    // "android", the activity reports 7 as well.
    s.android.channel = s.channel;
    if (auto android = j.find("android"); android != j.end()) {
        // false removes the activity, true keeps it with default settings, and any other value
        // goes to ParseSettings to accept or refuse.
        if (android->is_boolean()) {
            s.androidActivity = android->get<bool>();
        } else if (!platform::device::AndroidActivity::ParseSettings(*android, s.android, error)) {
            return std::nullopt;
        }
    }
    if (auto expansion = j.find("expansion");
        expansion != j.end() &&
        !platform::device::ExpansionFiles::ParseSettings(*expansion, s.expansion, error))
        return std::nullopt;
    // An empty string counts as missing, since the member has no default.
    if (s.startScene.empty()) {
        error = "names no \"startScene\"";
        return std::nullopt;
    }
    // Written as a negated comparison so that a NaN would be refused too.
    if (!(s.fixedStep > 0)) {
        error = "\"fixedStep\" must be positive";
        return std::nullopt;
    }
    if (s.screenWidth <= 0 || s.screenHeight <= 0) {
        error = "\"screen\" must have a positive width and height";
        return std::nullopt;
    }
    return s;
}

}  // namespace

// Needs no file on disk: the path built here only labels messages.
std::optional<GameSettings> ParseGameSettings(std::string_view text, const std::string& folder,
                                              std::string& error) {
    const std::string source = (fs::path(folder) / "game.json").string();
    std::optional<json> j = eng::ParseJsonText(text, source, error);
    if (!j) return std::nullopt;
    return SettingsFrom(*j, folder, source, error);
}

// The checks run from the outside in: folder, file, JSON syntax, packed bundles, then the
// settings. A folder that is still unpacked is therefore reported before a bad value in its
// game.json.
std::optional<GameSettings> LoadGameFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    // Made absolute at once, so the stored folder does not depend on the working directory later.
    fs::path dir = fs::absolute(folder, ec);
    if (ec || !fs::is_directory(dir)) {
        error = "game folder not found: " + folder;
        return std::nullopt;
    }
    fs::path file = dir / "game.json";
    std::ifstream in(file, std::ios::binary);
    // The stream alone is not enough of a test, because on Linux opening a directory for reading
    // can succeed.
    if (!fs::is_regular_file(file, ec) || !in) {
        error = "no game.json in " + dir.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<json> j = eng::ParseJsonText(text.str(), file.string(), error);
    if (!j) return std::nullopt;  // the error names the file, line and column
    if (!j->is_object()) {
        error = file.string() + " is not a JSON object";
        return std::nullopt;
    }
    // A bundles.json next to game.json marks a source tree, and then the message adds the two
    // commands that pack and run it.
    if (!fs::is_directory(dir / "StreamingAssets", ec)) {
        error = dir.string() + " has no StreamingAssets — run corvanta-pack first" +
                (fs::exists(dir / "bundles.json", ec)
                     ? " (this is a game's source folder: corvanta-pack " + folder +
                           " OUT_DIR, "
                           "then corvanta run OUT_DIR)"
                     : std::string());
        return std::nullopt;
    }
    fs::path normal = dir.lexically_normal();
    // "/games/demo/" normalises to a path with an empty last component; its parent is
    // "/games/demo", which gives the default name "demo".
    if (normal.filename().empty()) normal = normal.parent_path();
    std::string why;
    auto settings = SettingsFrom(*j, normal.string(), file.string(), why);
    if (!settings) error = file.string() + (why == "not a JSON object" ? " is " : ": ") + why;
    return settings;
}

}  // namespace corvanta::runner
