#include "runner/GameFolder.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/engine/system/JsonText.h"

namespace corvanta::runner {
namespace fs = std::filesystem;
namespace eng = platform::engine;

std::optional<GameSettings> LoadGameFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::path dir = fs::absolute(folder, ec);
    if (ec || !fs::is_directory(dir)) {
        error = "game folder not found: " + folder;
        return std::nullopt;
    }
    fs::path file = dir / "game.json";
    if (!fs::is_regular_file(file, ec)) {
        error = "no game.json in " + dir.string();
        return std::nullopt;
    }
    std::optional<nlohmann::json> parsed = eng::ReadJsonFile(file.string(), error);
    if (!parsed) return std::nullopt;
    const nlohmann::json& j = *parsed;
    if (!j.is_object()) {
        error = file.string() + " is not a JSON object";
        return std::nullopt;
    }
    if (!fs::is_directory(dir / "StreamingAssets", ec)) {
        error = dir.string() + " has no StreamingAssets — run corvanta-pack first" +
                (fs::exists(dir / "bundles.json", ec)
                     ? " (this is a game's source folder: corvanta-pack " + folder +
                           " OUT_DIR, "
                           "then corvanta run OUT_DIR)"
                     : std::string());
        return std::nullopt;
    }
    GameSettings s;
    auto warn = [&](const std::string& where, const std::vector<std::string>& problems) {
        for (const std::string& p : problems)
            s.warnings.push_back(file.string() + ": " + where + p);
    };
    warn("", eng::UnknownKeys(j, {"name", "startScene", "screen", "platform", "language", "device",
                                  "channel", "fixedStep", "targetFrameRate"}));
    if (auto screen = j.find("screen"); screen != j.end())
        warn("\"screen\": ", eng::UnknownKeys(*screen, {"width", "height", "dpi"}));
    if (auto device = j.find("device"); device != j.end())
        warn("\"device\": ", eng::UnknownKeys(*device, {"name", "model", "uniqueId"}));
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
