#include "runner/GameFolder.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace corvanta::runner {
namespace fs = std::filesystem;

std::optional<GameSettings> LoadGameFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::path dir = fs::absolute(folder, ec);
    if (ec || !fs::is_directory(dir)) {
        error = "game folder not found: " + folder;
        return std::nullopt;
    }
    fs::path file = dir / "game.json";
    std::ifstream in(file);
    if (!in) {
        error = "no game.json in " + dir.string();
        return std::nullopt;
    }
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = file.string() + " is not a JSON object";
        return std::nullopt;
    }
    GameSettings s;
    fs::path normal = dir.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    s.folder = normal.string();
    try {
        s.name = j.value("name", normal.filename().string());
        s.startScene = j.value("startScene", std::string());
        if (auto screen = j.find("screen"); screen != j.end() && screen->is_object()) {
            s.screenWidth = screen->value("width", s.screenWidth);
            s.screenHeight = screen->value("height", s.screenHeight);
            s.screenDpi = screen->value("dpi", s.screenDpi);
        }
        s.platform = j.value("platform", s.platform);
        s.language = j.value("language", s.language);
        if (auto device = j.find("device"); device != j.end() && device->is_object()) {
            s.deviceName = device->value("name", s.deviceName);
            s.deviceModel = device->value("model", s.deviceModel);
            s.deviceId = device->value("uniqueId", s.deviceId);
        }
        s.channel = j.value("channel", s.channel);
        s.fixedStep = j.value("fixedStep", s.fixedStep);
        s.targetFrameRate = j.value("targetFrameRate", s.targetFrameRate);
    } catch (const nlohmann::json::exception& e) {
        error = file.string() + ": " + e.what();
        return std::nullopt;
    }
    if (s.startScene.empty()) {
        error = file.string() + " names no \"startScene\"";
        return std::nullopt;
    }
    if (s.fixedStep <= 0) {
        error = file.string() + ": \"fixedStep\" must be positive";
        return std::nullopt;
    }
    return s;
}

}  // namespace corvanta::runner
