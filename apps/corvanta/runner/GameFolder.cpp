#include "runner/GameFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine/JsonNumber.h"

namespace corvanta::runner {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::json;

// Reads one member into `out` when it is there; false with `error` naming the member when it
// is of the wrong kind or a number `out` cannot hold.
template <class T>
bool Member(const json& object, const char* key, const std::string& path, T& out,
            std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) {
            error = "\"" + path + key + "\" must be a string";
            return false;
        }
        out = it->get<std::string>();
    } else {
        std::string why;
        if (!platform::engine::JsonNumberTo(*it, out, why)) {
            error = "\"" + path + key + "\": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<GameSettings> ParseGameSettings(std::string_view text, const std::string& folder,
                                              std::string& error) {
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    GameSettings s;
    s.folder = folder;
    s.name = fs::path(folder).filename().string();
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
    ok = ok && Member(j, "channel", "", s.channel, error) &&
         Member(j, "fixedStep", "", s.fixedStep, error) &&
         Member(j, "targetFrameRate", "", s.targetFrameRate, error);
    if (!ok) return std::nullopt;
    if (s.startScene.empty()) {
        error = "names no \"startScene\"";
        return std::nullopt;
    }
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

std::optional<GameSettings> LoadGameFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::path dir = fs::absolute(folder, ec);
    if (ec || !fs::is_directory(dir)) {
        error = "game folder not found: " + folder;
        return std::nullopt;
    }
    fs::path file = dir / "game.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "no game.json in " + dir.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    fs::path normal = dir.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    std::string why;
    auto settings = ParseGameSettings(text.str(), normal.string(), why);
    if (!settings) error = file.string() + (why == "not a JSON object" ? " is " : ": ") + why;
    return settings;
}

}  // namespace corvanta::runner
