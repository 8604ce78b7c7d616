/*
 * Feeds ParseGameSettings a table of JSON texts and checks that a bad value is refused with a
 * message pointing at it, while a good text yields filled settings. The parser gets the text and a
 * folder path directly, so no file is written.
 */
#include <gtest/gtest.h>

#include "runner/GameFolder.h"

using corvanta::runner::ParseGameSettings;

TEST(GameSettings, NumbersTheSettingsCannotHoldAreRefusedByName) {
    struct Case {
        const char* text;
        const char* expected;  // "" when the settings are accepted
    };
    // 1e10 and 3000000000 are past a 32-bit int's 2147483647, and 1e300 is past a float's limit of
    // about 3.4e38. The -1 and 0 can be held but fail the range checks instead.
    const Case cases[] = {
        {R"({"startScene": "s.json", "screen": {"width": 1e10}})", "\"screen.width\": the number"},
        {R"({"startScene": "s.json", "screen": {"height": -1}})", "positive width and height"},
        {R"({"startScene": "s.json", "fixedStep": 1e300})", "\"fixedStep\": the number"},
        {R"({"startScene": "s.json", "fixedStep": 0})", "\"fixedStep\" must be positive"},
        {R"({"startScene": "s.json", "channel": 3000000000})", "\"channel\": the number"},
        {R"({"startScene": "s.json", "targetFrameRate": "fast"})", "expected a number"},
        {R"({"startScene": 5})", "\"startScene\" must be a string"},
        {R"({"name": "x"})", "names no \"startScene\""},
        {R"([1, 2])", "not a JSON object"},
        {R"({"startScene": "s.json", "screen": {"width": 800.9, "dpi": 320}, "channel": 7})", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto settings = ParseGameSettings(c.text, "/games/tiny", error);
        // The accepted text has no name, so the last part of the folder path, tiny, is used. The
        // width 800.9 is cut to 800, where rounding would give 801.
        if (*c.expected == '\0') {
            ASSERT_TRUE(settings) << c.text << " -> " << error;
            EXPECT_EQ(settings->name, "tiny");
            EXPECT_EQ(settings->screenWidth, 800);
            EXPECT_EQ(settings->screenDpi, 320.0f);
            EXPECT_EQ(settings->channel, 7);
            continue;
        }
        EXPECT_FALSE(settings) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
}
