/*
 * Checks the text shown to people who mistype something: suggestions for near-miss names, and JSON
 * errors that say where parsing stopped. The last check joins both halves, since an unknown key
 * found in parsed JSON is reported with a suggestion drawn from the allowed keys.
 */
#include <gtest/gtest.h>

#include "platform/engine/system/JsonText.h"
#include "platform/engine/system/Suggest.h"

using namespace corvanta::platform::engine;

TEST(Suggest, MistypedNamesFindTheirClosestAndStrangersNone) {
    struct Case {
        const char* wanted;
        std::vector<std::string> names;
        const char* expected;
    } cases[] = {
        {"Mian", {"Transform", "Main", "MyLuaBehaviour"}, " (did you mean 'Main'?)"},
        {"copies", {"lua", "copy", "resources", "bundles"}, " (did you mean 'copy'?)"},
        {"postion", {"name", "position", "rotation"}, " (did you mean 'position'?)"},
        {"--frame", {"--frames", "--data", "--dt"}, " (did you mean '--frames'?)"},
        {"Position", {"position"}, " (did you mean 'position'?)"},
        {"zebra", {"lua", "copy", "bundles"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DidYouMean(c.wanted, c.names), c.expected) << c.wanted;
    // Ignoring case, "Lamp" and "Lamb2" are each one edit away from "lamb". "Ship" is too far off,
    // so two names come back although three were allowed.
    EXPECT_EQ(ClosestNames("lamb", {"Lamp", "Lamb2", "Ship"}, 3),
              (std::vector<std::string>{"Lamp", "Lamb2"}));
}

TEST(JsonText, SyntaxErrorsNameFileLineAndColumn) {
    std::string error;
    EXPECT_FALSE(ParseJsonText("{\n  \"a\": 1,\n  \"b\": ]\n}", "scene.json", error));
    // The stray bracket is the eighth character of the third line, after two spaces, the quoted
    // key, a colon and a space. Searching backwards from position 0 makes this a prefix test.
    EXPECT_EQ(error.rfind("scene.json:3:8: syntax error", 0), 0u) << error;
    EXPECT_FALSE(ParseJsonText("{\"a\": 1", "x.json", error));
    EXPECT_EQ(error.rfind("x.json:1:", 0), 0u) << error;
    // A number out of a double's range is an error like the others, not an exception.
    EXPECT_FALSE(ParseJsonText(R"({"startSize": 1e400})", "spray.particles.json", error));
    EXPECT_NE(error.find("spray.particles.json: number overflow"), std::string::npos) << error;
    auto ok = ParseJsonText(R"({"postion": [1, 2, 3], "name": "n"})", "x.json", error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(UnknownKeys(*ok, {"name", "position"}),
              (std::vector<std::string>{"unknown key 'postion' (did you mean 'position'?)"}));
}
