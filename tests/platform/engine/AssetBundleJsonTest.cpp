/*
 * Holds ReadJsonEvents to the behaviour of nlohmann's own reader. Both read the same text into a
 * Recorder, which writes the events down as one string, and the verdicts and strings are compared.
 * No case states what it expects, since nlohmann's answer is the expected one. One test uses a
 * table of edge cases, the other thousands of slightly damaged bundle indexes.
 */
#include "platform/engine/assets/AssetBundleJson.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

// Writes every event down, so two readers can be compared event by event.
class Recorder final : public json::json_sax_t {
  public:
    std::string events;
    bool null() override { return Add("null"); }
    bool boolean(bool v) override { return Add(v ? "true" : "false"); }
    // Signed and unsigned numbers get different letters, so a reader that reports 1 through the
    // wrong callback is caught although the value agrees.
    bool number_integer(number_integer_t v) override { return Add("i" + std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Add("u" + std::to_string(v)); }
    // Seventeen significant digits tell any two doubles apart. The longest result, such as
    // f-1.7976931348623157e+308, is 25 characters and fits the buffer.
    bool number_float(number_float_t v, const string_t&) override {
        char text[40];
        std::snprintf(text, sizeof text, "f%.17g", v);
        return Add(text);
    }
    // The length in front keeps the record unambiguous when a string holds spaces or looks like
    // other events: "a }" becomes "s3:a }".
    bool string(string_t& v) override { return Add("s" + std::to_string(v.size()) + ":" + v); }
    bool binary(binary_t&) override { return Add("binary"); }
    bool key(string_t& k) override { return Add("k" + std::to_string(k.size()) + ":" + k); }
    // The element count is left out, as a reader of text cannot know it when the object opens.
    bool start_object(std::size_t) override { return Add("{"); }
    bool end_object() override { return Add("}"); }
    bool start_array(std::size_t) override { return Add("["); }
    bool end_array() override { return Add("]"); }
    // Position and wording of an error are not recorded, so the readers may differ in them.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // Returning true lets the reader go on, so only the text itself can end a run.
    bool Add(const std::string& e) {
        events += e;
        events += ' ';
        return true;
    }
};

// The reader must accept what nlohmann's reader accepts and report the same events.
void ExpectSameAsNlohmann(const std::string& text) {
    Recorder ours, theirs;
    const bool oursOk = ReadJsonEvents(text, ours);
    const bool theirsOk = json::sax_parse(text, &theirs);
    // This ends only the helper, not the test that called it; a caller with a loop has to look for
    // the failure itself.
    ASSERT_EQ(oursOk, theirsOk) << "text: " << text;
    // For refused text the events are not compared, because the readers may have got to different
    // points before they stopped.
    if (theirsOk) {
        EXPECT_EQ(ours.events, theirs.events) << "text: " << text;
    }
}

TEST(BundleIndexJson, AcceptsAndRefusesWhatNlohmannDoes) {
    // Several cases sit on both sides of a limit: 18446744073709551615 is the largest unsigned
    // 64-bit number, and one more no longer fits an integer. The string with a zero byte needs its
    // length of 5 spelled out, or it would end at that byte.
    const std::vector<std::string> cases = {
        // values and structure
        "",
        " ",
        "{}",
        "[]",
        "[1,2]",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
        "[[[]]]",
        "[[]",
        "[]]",
        "{}{}",
        "1 2",
        " \t\r\n[ ]\n ",
        "\v[]",
        "true",
        "tru",
        "truex",
        "null",
        "nul",
        "false",
        "[true,false,null]",
        "[\"a\"",
        // numbers
        "0",
        "-0",
        "01",
        "-01",
        "1.",
        ".5",
        "1.5",
        "-1.5e3",
        "1e",
        "1e+",
        "1E-2",
        "+1",
        "-",
        "2e308",
        "-2e308",
        "1e-400",
        "123456789012345678901234567890",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.0e+2x",
        // strings and escapes
        "\"\"",
        "\"abc\"",
        "\"a\\\"b\"",
        "\"\\/\\b\\f\\n\\r\\t\\\\\"",
        "\"\\x\"",
        "\"\\u0041\"",
        "\"\\u00e9\\u20AC\"",
        "\"\\u0000\"",
        "\"\\ud83d\\ude00\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\ud83d\\u0041\"",
        "\"\\u12\"",
        "\"\\u12g4\"",
        "\"tab\there\"",
        std::string("\"a\0b\"", 5),
        "\"\x7f\"",
        "\"unterminated",
        // UTF-8 as bytes
        "\"\xc3\xa9\"",
        "\"\xc0\xaf\"",
        "\"\xc2\"",
        "\"\xe2\x82\xac\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf5\x80\x80\x80\"",
        "\"\x80\"",
        "\"\xff\"",
        // byte order mark
        "\xef\xbb\xbf{}",
        "\xef\xbb{}",
        "\xef\xbb\xbf",
        "{}\xef\xbb\xbf",
        " \xef\xbb\xbf{}",
    };
    for (const std::string& text : cases) ExpectSameAsNlohmann(text);
}

// Damaged copies of an index: single bytes replaced, dropped or doubled.
TEST(BundleIndexJson, DamagedIndexesAreJudgedAsNlohmannJudgesThem) {
    const std::string index =
        R"({"format":"corvanta-bundle","version":1,"name":"ui/login","dependencies":["a"],)"
        R"("assets":[{"name":"Bg.png","path":"UI/Bg.png","type":"Texture2D","entry":"assets/0",)"
        R"("settings":{"filter":"point","sprites":[{"name":"s\u00e9","rect":[0,0,3.5e1,-2]}]}}]})";
    // Besides JSON's own characters there are the two bytes of an accented letter and a stray
    // continuation byte, so the damage also breaks UTF-8.
    const std::string alphabet = "{}[],:\"\\ 0123456789.eE+-tfnlu\xc3\xa9\x80";
    // The fixed seed gives the same 4000 texts on every run, so a failure can be repeated. Adding
    // or moving a call to next changes all the texts after it.
    std::uint32_t seed = 20261224;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainder is taken.
        return seed >> 8;
    };
    for (int i = 0; i < 4000; ++i) {
        std::string text = index;
        const std::size_t at = next() % text.size();
        switch (next() % 3) {
            case 0:
                text[at] = alphabet[next() % alphabet.size()];
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                text.insert(at, 1, text[at]);
                break;
        }
        ExpectSameAsNlohmann(text);
        // One difference is enough; without this the loop would go on reporting similar ones.
        if (HasFatalFailure()) return;
    }
    ExpectSameAsNlohmann(index);
}

}  // namespace
}  // namespace corvanta::platform::engine
