/*
 * Keeps typed key/value settings in memory and mirrors them to one JSON file. Public calls other
 * than FilePath take the store's mutex, and those that read or change values first go through
 * Loaded, which reads the file on first use or when its path has changed. Each effective change
 * rewrites the whole file at once through a temporary file and a rename, so Save is not needed to
 * keep ordinary changes. The mutex is also held while messages are logged, so a log sink must not
 * call Preferences.
 */
#include "platform/engine/system/Preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Value = std::variant<int, float, std::string>;

// File layout:
//   {"format": 1, "values": {"<key>": {"type": "int"|"float"|"string", "value": ...}}}
// Floats that JSON cannot hold (infinities, NaN) are written as the strings "Infinity",
// "-Infinity" and "NaN"; strings that are not valid UTF-8 as {"type":"string","hex":"..."}.
constexpr int kFormat = 1;
// Shared by WriteLocked, which creates the temporary files, and RemoveStaleTemps, which finds
// leftovers by this prefix; the two must agree.
constexpr const char* kTempPrefix = ".preferences.json.";

// Functions ending in "Locked", and Loaded, expect their caller to hold this mutex, except
// SetLocked and GetLocked, which take it themselves.
struct Store {
    std::mutex mutex;
    bool loaded = false;
    std::string path;  // the file the values belong to
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, Value, std::less<>> values;
};

Store& S() {
    static Store s;
    return s;
}

// Uses the library's own check: dump throws a type_error for a string that is not valid UTF-8.
bool IsValidUtf8(const std::string& s) {
    try {
        (void)Json(s).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

std::string ToHex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Answers nothing for an odd length or a character that is no hexadecimal digit; an empty input
// gives an empty string.
std::optional<std::string> FromHex(const std::string& h) {
    if (h.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < h.size(); i += 2) {
        int hi = nibble(h[i]), lo = nibble(h[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "4a" gives 4 * 16 + 10 = 74, the byte "J".
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

Json Encode(const Value& v) {
    if (const int* i = std::get_if<int>(&v)) return {{"type", "int"}, {"value", *i}};
    if (const float* f = std::get_if<float>(&v)) {
        // The library would write a NaN or an infinity as null, which Decode refuses, so these go
        // out as names.
        if (std::isnan(*f)) return {{"type", "float"}, {"value", "NaN"}};
        if (std::isinf(*f))
            return {{"type", "float"}, {"value", *f > 0 ? "Infinity" : "-Infinity"}};
        // A float widens to double exactly, so the cast back in Decode restores the same value.
        return {{"type", "float"}, {"value", static_cast<double>(*f)}};
    }
    const std::string& s = std::get<std::string>(v);
    if (IsValidUtf8(s)) return {{"type", "string"}, {"value", s}};
    return {{"type", "string"}, {"hex", ToHex(s)}};
}

// The reverse of Encode. An entry of the wrong shape gives nothing instead of throwing, which lets
// LoadLocked skip it and keep the rest.
std::optional<Value> Decode(const Json& e) {
    if (!e.is_object()) return std::nullopt;
    auto type = e.find("type");
    if (type == e.end() || !type->is_string()) return std::nullopt;
    auto value = e.find("value");
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "int") {
        if (value == e.end() || !value->is_number_integer()) return std::nullopt;
        const auto n = value->get<long long>();
        // 2147483648, for example, is one above INT32_MAX and is refused rather than cut down to
        // an int.
        if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
        return Value(static_cast<int>(n));
    }
    if (t == "float") {
        if (value == e.end()) return std::nullopt;
        if (value->is_number()) return Value(static_cast<float>(value->get<double>()));
        if (value->is_string()) {
            const std::string& s = value->get_ref<const std::string&>();
            if (s == "NaN") return Value(std::nanf(""));
            if (s == "Infinity") return Value(INFINITY);
            if (s == "-Infinity") return Value(-INFINITY);
        }
        return std::nullopt;
    }
    if (t == "string") {
        if (value != e.end() && value->is_string()) return Value(value->get<std::string>());
        // Encode writes "hex" in place of "value" for strings that are not valid UTF-8, so it is
        // looked up only when no usable "value" exists.
        auto hex = e.find("hex");
        if (hex != e.end() && hex->is_string()) {
            if (auto s = FromHex(hex->get<std::string>())) return Value(std::move(*s));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// A crash between creating the temporary file and renaming it leaves it behind; it holds
// nothing the real file lacks, so it is only clutter.
void RemoveStaleTemps(const fs::path& folder) {
    // With an error code instead of exceptions, a folder that does not exist yet simply ends the
    // loop.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kTempPrefix, 0) == 0) {
            // Kept apart from ec, so a file that cannot be removed does not stop the scan.
            std::error_code rm;
            fs::remove(it->path(), rm);
        }
    }
}

void LoadLocked(Store& s, const std::string& path) {
    // The store is marked as loaded before anything is read, so each early return below leaves it
    // empty but usable, and the file is not tried again on every access.
    s.values.clear();
    s.path = path;
    s.loaded = true;

    const fs::path file(path);
    RemoveStaleTemps(file.parent_path());
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        Log::Info("Preferences: no stored preferences at " + path + ", starting empty");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // A failed open sets the fail bit without the end-of-file bit, which this test catches.
    if (!in && !in.eof()) {
        Log::Warning("Preferences: cannot read " + path + ", starting empty");
        return;
    }
    // Without exceptions, a syntax error yields a discarded value. That is no object, so it ends
    // in the corrupt branch below.
    Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    const Json* values = nullptr;
    if (root.is_object()) {
        auto it = root.find("values");
        if (it != root.end() && it->is_object()) values = &*it;
    }
    if (!values) {
        Log::Warning("Preferences: " + path + " is corrupt, starting empty");
        return;
    }
    size_t skipped = 0;
    for (auto it = values->begin(); it != values->end(); ++it) {
        if (auto v = Decode(it.value())) {
            s.values.emplace(it.key(), std::move(*v));
        } else {
            ++skipped;
        }
    }
    if (skipped > 0) {
        Log::Warning("Preferences: skipped " + std::to_string(skipped) + " unreadable entries in " +
                     path);
    }
}

Store& Loaded(Store& s) {
    // Asked anew on every access, because the persistent data folder can be changed while the
    // program runs. A new path drops the values in memory and loads those of the other file.
    std::string path = Preferences::FilePath();
    if (!s.loaded || s.path != path) LoadLocked(s, path);
    return s;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // write may accept only part of the data, so the loop continues from what is done. EINTR
        // means a signal arrived before anything was written, and the call is repeated.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a complete new file beside the old one, flushes it, then renames it over the old one. The
// rename is atomic, so a reader or a crash finds either the old contents or the new, not a
// half-written file.
bool WriteLocked(Store& s) {
    Json values = Json::object();
    for (const auto& [key, value] : s.values) {
        // Keys come from scripts; a key that is not UTF-8 is kept as its bytes' replacement.
        values[key] = Encode(value);
    }
    Json root = {{"format", kFormat}, {"values", std::move(values)}};
    const std::string data = root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

    const fs::path file(s.path);
    const fs::path folder = file.parent_path();
    std::error_code ec;
    // The error code is not examined: if the folder is still missing, mkstemp fails next and
    // reports it.
    fs::create_directories(folder, ec);
    // The temporary file has to be in the same folder, since rename cannot cross file systems.
    std::string tmpl = (folder / (std::string(kTempPrefix) + "XXXXXX")).string();
    // mkstemp replaces the X characters in place, so tmpl then holds the real name that rename and
    // unlink need.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        Log::Error("Preferences: cannot write " + s.path + ": " + std::strerror(errno));
        return false;
    }
    // Names the first step that failed; while it is null, all has gone well.
    const char* step = nullptr;
    if (!WriteAll(fd, data))
        step = "write";
    else if (::fsync(fd) != 0)
        step = "flush";
    // Saved before close, which may overwrite errno.
    int err = step ? errno : 0;
    // The descriptor is closed whatever happened before, but a close error counts only if no
    // earlier step failed.
    if (::close(fd) != 0 && !step) {
        step = "close";
        err = errno;
    }
    if (!step && ::rename(tmpl.c_str(), s.path.c_str()) != 0) {
        step = "rename";
        err = errno;
    }
    if (step) {
        Log::Error("Preferences: cannot write " + s.path + " (" + step +
                   "): " + std::strerror(err));
        ::unlink(tmpl.c_str());
        return false;
    }
    // The rename itself lives in the folder; flush it too so it survives a power cut.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Best effort: the new file is already in place, so a failure here does not change the result.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void SetLocked(std::string_view key, Value value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Loaded(s);
    auto it = s.values.find(key);
    if (it != s.values.end()) {
        // Same type and value: nothing to write.
        if (it->second == value) return;
        // The new value may have another type; a key holds one value, not one per type.
        it->second = std::move(value);
    } else {
        s.values.emplace(std::string(key), std::move(value));
    }
    // If writing fails, the error is logged and the value stays in memory, so the next successful
    // write or Save stores it too.
    WriteLocked(s);
}

// A key stored with another type counts as absent, with no conversion: after SetInt("a", 1),
// GetFloat("a", 2.0f) answers 2.0f.
template <typename T>
std::optional<T> GetLocked(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Loaded(s);
    auto it = s.values.find(key);
    if (it == s.values.end()) return std::nullopt;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
}

}  // namespace

int Preferences::GetInt(std::string_view key, int defaultValue) {
    return GetLocked<int>(key).value_or(defaultValue);
}

void Preferences::SetInt(std::string_view key, int value) {
    SetLocked(key, Value(value));
}

float Preferences::GetFloat(std::string_view key, float defaultValue) {
    return GetLocked<float>(key).value_or(defaultValue);
}

void Preferences::SetFloat(std::string_view key, float value) {
    SetLocked(key, Value(value));
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
    if (auto v = GetLocked<std::string>(key)) return std::move(*v);
    return std::string(defaultValue);
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    SetLocked(key, Value(std::string(value)));
}

bool Preferences::HasKey(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    return Loaded(s).values.find(key) != s.values.end();
}

void Preferences::DeleteKey(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    auto it = Loaded(s).values.find(key);
    // An absent key leaves the file alone.
    if (it == s.values.end()) return;
    s.values.erase(it);
    WriteLocked(s);
}

void Preferences::DeleteAll() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Loaded(s);
    std::error_code ec;
    // With no values and no file there is nothing to clear, and returning avoids creating one. If
    // a file exists, even one that loaded as empty, it is rewritten without values.
    if (s.values.empty() && !fs::exists(s.path, ec)) return;
    s.values.clear();
    WriteLocked(s);
}

// Writes even when nothing has changed, and is the only writing call here that tells the caller
// whether it worked.
bool Preferences::Save() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    Loaded(s);
    return WriteLocked(s);
}

std::string Preferences::FilePath() {
    return Application::PersistentDataPath() + "/" + kFileName;
}

// Forgets the values in memory and leaves the file as it is; the next access loads it again.
void Preferences::Reset() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.path.clear();
    s.values.clear();
}

}  // namespace corvanta::platform::engine
