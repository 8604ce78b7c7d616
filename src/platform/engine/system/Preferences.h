// Stored preferences: small int, float and string values by key that survive restarts, kept in
// one JSON file, "preferences.json", in the persistent data folder.
// Every change is written through at once (atomically: a temporary file in the same folder,
// flushed to disk, then renamed over the old one), so a crash never loses or half-writes a
// setting. Writing the value a key already has costs nothing.
#pragma once

#include <string>
#include <string_view>

namespace corvanta::platform::engine {

// Safe from any thread.
class Preferences {
  public:
    static constexpr const char* kFileName = "preferences.json";

    // A key keeps the type it was last set with; asking for another type answers the default.
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetString(std::string_view key, std::string_view value);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes the file now. Changes are already written through, so this only matters after a
    // failed write (a full disk, a missing folder that could not be made). False on failure,
    // with an error log line.
    static bool Save();

    // The file the values come from: the persistent data folder + "/preferences.json". The
    // values are loaded on first use and again whenever the persistent data folder changes.
    static std::string FilePath();

    // Forgets the loaded values (not the file); the next call loads the file again, as a new
    // process would.
    static void Reset();
};

}  // namespace corvanta::platform::engine
