/*
 * Checks how the Lua print functions turn their arguments into log entries. LuaLog adds them to a
 * bare LuaState with no game behind it, and an installed sink catches what they write.
 */
#include <gtest/gtest.h>

#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaLog.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;

TEST(LuaLog, FormatsEveryKindOfValue) {
    eng::Log::SetConsole(false);
    auto sink = eng::TestLogSink::Install();
    platform::lua::LuaState state;
    LuaLog::OpenLibs(state.L());
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {R"(print_log("a", 1, nil, true))", "a    1    nil    true"},
        {"print_log({})", "{}"},
        {"print_log({x = 1})", "{x = 1}"},
        {"print_log({1, 2})", "{1 = 1, 2 = 2}"},
        {"print_log({a = {b = {c = {d = {e = {}}}}}})", "{a = {b = {c = {d = {...}}}}}"},
        {"print_log(false, 2.5)", "false    2.5"},
    };
    // The sink is emptied before each call, so one entry means one line per call. Nested tables
    // are written four deep: in the a, b, c, d case the table under d is the fifth and becomes
    // "{...}".
    for (const auto& c : cases) {
        sink->Clear();
        state.DoString(c.call);
        ASSERT_EQ(sink->Entries().size(), 1u) << c.call;
        EXPECT_EQ(sink->Entries()[0].message, c.expected) << c.call;
    }
    sink->Clear();
    state.DoString("print_warning(print)");
    auto e = sink->Entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].level, eng::LogLevel::Warning);
    EXPECT_EQ(e[0].message.rfind("function:0x", 0), 0u) << e[0].message;
    // "function:0x" has 11 characters, so the search starts at the address and skips the
    // lower-case letters of the prefix.
    EXPECT_EQ(e[0].message.find_first_of("abcdef", 11), std::string::npos) << "upper-case hex";
    state.DoString("print_error('bad')");
    EXPECT_TRUE(sink->Contains(eng::LogLevel::Error, "bad"));
    eng::Log::RemoveSink(sink);
}
