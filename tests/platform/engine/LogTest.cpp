/*
 * Checks that log messages reach the installed sinks in order and unchanged, first with a sink
 * that collects entries in memory and then with one that writes a file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/engine/system/Log.h"
#include "support/TestSupport.h"

using namespace corvanta::platform::engine;

TEST(Log, TestSinkSeesEveryLevelInOrder) {
    Log::SetConsole(false);
    auto sink = TestLogSink::Install();
    Log::Info("one");
    Log::Warning("two");
    Log::Error("three");
    auto entries = sink->Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].level, LogLevel::Warning);
    EXPECT_EQ(entries[2].message, "three");
    EXPECT_TRUE(sink->Contains(LogLevel::Error, "thr"));
    EXPECT_FALSE(sink->Contains(LogLevel::Info, "thr"));
    Log::RemoveSink(sink);
    // The removed sink keeps what it collected but receives nothing more.
    Log::Info("four");
    EXPECT_EQ(sink->Entries().size(), 3u);
}

TEST(Log, FileSinkWritesWholeLinesWithZeroBytes) {
    Log::SetConsole(false);
    corvanta::test::TempDir dir;
    const std::string path = (dir.path() / "log.txt").string();
    {
        // The block releases the file sink before the file is read back, so nothing is left in its
        // buffer.
        auto file = std::make_shared<FileLogSink>(path);
        ASSERT_TRUE(file->IsOpen());
        auto sink = TestLogSink::Install();
        Log::AddSink(file);
        // The explicit length keeps the zero byte, where a plain literal would end after "a".
        Log::Warning(std::string("a\0b", 3));
        Log::RemoveSink(file);
        Log::RemoveSink(sink);
        EXPECT_EQ(sink->Entries().at(0).message, std::string("a\0b", 3));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The 14 bytes are 10 for "[warning] ", 3 for the message and 1 for the line end.
    EXPECT_EQ(text, std::string("[warning] a\0b\n", 14));
}
