// The engine log: information, warning and error lines fanned out to sinks.
// Any thread may write; sinks are called under one lock, in the order they were added.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::platform::engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);  // "info", "warning", "error"

struct LogEntry {
    LogLevel level;
    std::string message;
};

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void Write(const LogEntry& entry) = 0;
};

class Log {
  public:
    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // The console sink (stderr) is on by default; the runner and quiet tests turn it off.
    static void SetConsole(bool enabled);
    // Lowest level written to the console sink.
    static void SetConsoleLevel(LogLevel level);
};

// Writes "[<level>] <message>" lines to a file, marked as on the console.
class FileLogSink : public LogSink {
  public:
    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;
    bool IsOpen() const { return file_ != nullptr; }
    void Write(const LogEntry& entry) override;

  private:
    std::FILE* file_ = nullptr;
};

// Keeps every entry in memory so tests can read what was logged.
class TestLogSink : public LogSink {
  public:
    void Write(const LogEntry& entry) override;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Messages(LogLevel level) const;
    // Whether an entry (of the level, when given) contains the text.
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    std::size_t Count(LogLevel level) const;
    void Clear();

    // Adds a new sink to the log and returns it; remove it with Log::RemoveSink.
    static std::shared_ptr<TestLogSink> Install();

  private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace corvanta::platform::engine
