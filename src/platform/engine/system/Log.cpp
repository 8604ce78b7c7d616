/*
 * Passes each log message to stderr and to the registered sinks, on the thread that logs it. One
 * process-wide state holds the sink list and the console settings, and its mutex is held for the
 * whole of a write, so lines from different threads don't mix. FileLogSink and TestLogSink are the
 * two sinks defined here; the second has its own mutex because tests read it while other threads
 * may still log.
 */
#include "platform/engine/system/Log.h"

#include <algorithm>
#include <cstdio>

namespace corvanta::platform::engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    bool console = true;
    LogLevel consoleLevel = LogLevel::Info;
};

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

// The whole message and a line break: messages may hold zero bytes (Lua strings do), which a
// "%s" would stop at.
void WriteLine(std::FILE* file, const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), file);
    std::fputc('\n', file);
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "info";
}

void Log::Write(LogLevel level, std::string_view message) {
    LogEntry entry{level, std::string(message)};
    LogState& s = State();
    // The mutex is not recursive and stays locked while the sinks run, so a sink's Write must not
    // call back into Log.
    std::lock_guard lock(s.mutex);
    // Relies on the enumerators being declared in rising severity. The threshold concerns the
    // console alone: with Warning set, an Info entry skips stderr but still reaches the sinks.
    if (s.console && level >= s.consoleLevel) {
        std::fprintf(stderr, "[%s] ", LogLevelName(level));
        WriteLine(stderr, entry.message);
    }
    for (auto& sink : s.sinks) sink->Write(entry);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Compares by pointer and drops every occurrence, so a sink added twice is gone after one
    // call; an unregistered one changes nothing.
    s.sinks.erase(std::remove(s.sinks.begin(), s.sinks.end(), sink), s.sinks.end());
}

void Log::SetConsole(bool enabled) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.console = enabled;
}

void Log::SetConsoleLevel(LogLevel level) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.consoleLevel = level;
}

// Mode "w" empties an existing file. If opening fails, file_ stays null and Write drops its
// entries, so callers check IsOpen.
FileLogSink::FileLogSink(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}

FileLogSink::~FileLogSink() {
    if (file_) std::fclose(file_);
}

void FileLogSink::Write(const LogEntry& entry) {
    if (!file_) return;
    std::fprintf(file_, "[%s] ", LogLevelName(entry.level));
    WriteLine(file_, entry.message);
    // Flushing after each entry hands it to the system at once, so the last lines survive if the
    // process crashes.
    std::fflush(file_);
}

void TestLogSink::Write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> TestLogSink::Entries() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which stays valid after the lock is released and more entries arrive.
    return entries_;
}

std::vector<std::string> TestLogSink::Messages(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.level == level) out.push_back(e.message);
    return out;
}

bool TestLogSink::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
        return e.message.find(text) != std::string::npos;
    });
}

bool TestLogSink::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
        return e.level == level && e.message.find(text) != std::string::npos;
    });
}

std::size_t TestLogSink::Count(LogLevel level) const {
    std::lock_guard lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(),
                         [&](const LogEntry& e) { return e.level == level; });
}

void TestLogSink::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::shared_ptr<TestLogSink> TestLogSink::Install() {
    auto sink = std::make_shared<TestLogSink>();
    // The log and the caller share ownership, so the sink keeps collecting until it is removed
    // from the log, even if the caller drops its pointer.
    Log::AddSink(sink);
    return sink;
}

}  // namespace corvanta::platform::engine
