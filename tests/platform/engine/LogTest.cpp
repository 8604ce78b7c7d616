#include <gtest/gtest.h>

#include "platform/engine/system/Log.h"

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
    Log::Info("four");
    EXPECT_EQ(sink->Entries().size(), 3u);
}
