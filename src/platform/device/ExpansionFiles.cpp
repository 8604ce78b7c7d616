/*
 * Answers where the expansion files are and whether the main one exists, from settings held per
 * engine. ParseSettings only fills the caller's struct; Configure has to store it before the
 * queries and FetchOBB use it. The two queries chain: the folder from GetExpansionFilePath is
 * passed to GetMainOBBPath, which appends the file name and checks the disk.
 */
#include "platform/device/ExpansionFiles.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::device {
namespace {

namespace eng = platform::engine;

struct ExpansionState final : eng::EngineSystem {
    void RunPhase(eng::FramePhase) override {}
    ExpansionFiles::Settings settings;
    int fetches = 0;
};

ExpansionState& State() {
    return eng::Engine::Current().Service<ExpansionState>();
}

// With the default settings this gives "main.1.com.corvanta.game.obb".
std::string MainFileName(const ExpansionFiles::Settings& s) {
    return "main." + std::to_string(s.versionCode) + "." + s.package + ".obb";
}

}  // namespace

// Members are checked in turn and stored as each passes, so when a later one fails the earlier
// ones have already been changed.
bool ExpansionFiles::ParseSettings(const nlohmann::json& j, Settings& s, std::string& error) {
    if (!j.is_object()) {
        error = "\"expansion\" must be an object";
        return false;
    }
    if (auto it = j.find("externalStorage"); it != j.end()) {
        if (!it->is_boolean())
            return error = "\"expansion\".\"externalStorage\" must be true or false", false;
        s.externalStorage = it->get<bool>();
    }
    if (auto it = j.find("package"); it != j.end()) {
        // The package becomes a folder and file name: letters, digits, '.' and '_' only.
        if (!it->is_string() || it->get<std::string>().empty() ||
            it->get<std::string>().find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._") !=
                std::string::npos ||
            it->get<std::string>().find("..") != std::string::npos)
            return error = "\"expansion\".\"package\" must be a package name like com.example.game",
                   false;
        s.package = it->get<std::string>();
    }
    if (auto it = j.find("versionCode"); it != j.end()) {
        // The kind is tested first because get throws on a string, and the range is tested at 64
        // bits before narrowing: 3000000000 is refused rather than wrapped into an int.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
            it->get<std::int64_t>() > INT32_MAX)
            return error = "\"expansion\".\"versionCode\" must be a whole number", false;
        s.versionCode = it->get<int>();
    }
    return true;
}

void ExpansionFiles::Configure(const Settings& settings) {
    State().settings = settings;
}

const ExpansionFiles::Settings& ExpansionFiles::Current() {
    return State().settings;
}

std::optional<std::string> ExpansionFiles::GetExpansionFilePath() {
    const Settings& s = State().settings;
    if (!s.externalStorage) return std::nullopt;
    // Only builds the path; the folder may not exist yet.
    return eng::Application::PersistentDataPath() + "/Android/obb/" + s.package;
}

std::optional<std::string> ExpansionFiles::GetMainOBBPath(const std::string& folder) {
    std::string path = folder + "/" + MainFileName(State().settings);
    std::error_code ec;
    // With the error_code overload, a missing folder or unreadable path counts as "not there"
    // instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

void ExpansionFiles::FetchOBB() {
    ExpansionState& state = State();
    // Counting and logging are all that happens: no file appears, so GetMainOBBPath answers as
    // before.
    ++state.fetches;
    eng::Log::Info("Expansion files: downloading " + MainFileName(state.settings));
}

int ExpansionFiles::FetchCount() {
    return State().fetches;
}

}  // namespace corvanta::platform::device
