// The request token and the rules it stands on: UTF-16 units, Number, the mixing rounds, the
// key on the home page and the token-signed endpoint's answer.
#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "translation/GoogleHelp.h"
#include "translation/GoogleTrans.h"

namespace corvanta {
namespace {

using platform::engine::LogLevel;

constexpr const char* kKey = "406398.2087938574";

TEST(TranslationToken, TokensOfKnownTexts) {
    struct Case {
        const char* key;
        const char* text;
        const char* token;
    };
    // ASCII, CJK (whole buffer used), a character outside the basic plane (four bytes for two
    // units), a mix with a two-byte character, the empty text, a key with signs.
    const Case cases[] = {
        {kKey, "", "263193.145255"},
        {kKey, "Hello", "62947.444061"},
        {kKey, "你好", "916876.773874"},
        {kKey, "😀", "561096.965814"},
        {kKey, "a😀é", "825131.697429"},
        {kKey, "Fair winds, captain!", "474095.67729"},
        {"422388.3923671224", "Hello", "888569.786189"},
        {"-5.-7", "你好", "428362.-428367"},
    };
    for (const Case& c : cases) {
        auto token = GoogleTrans::GetTK(c.key, c.text);
        ASSERT_TRUE(token) << c.text;
        EXPECT_EQ(*token, c.token) << c.key << " / " << c.text;
    }
    EXPECT_FALSE(GoogleTrans::GetTK("12", "x")) << "a key without a dot gives no token";
    EXPECT_FALSE(GoogleTrans::GetTK("", "x"));
}

TEST(TranslationToken, MixingRounds) {
    // Fewer than three characters: a's low 32 bits, signed.
    EXPECT_EQ(GoogleTrans::b(5, "+-"), "5");
    EXPECT_EQ(GoogleTrans::b(-1, ""), "-1");
    EXPECT_EQ(GoogleTrans::b((std::int64_t{1} << 31) + 5, ""), "-2147483643");
    EXPECT_EQ(GoogleTrans::b((std::int64_t{1} << 40) + 7, "ab"), "7");
    EXPECT_EQ(GoogleTrans::b(123456789, "+-a^+6"), "2001363345");
    EXPECT_EQ(GoogleTrans::b(-123456789, "+-3^+b+-f"), "-145788166");
}

TEST(TranslationToken, NumberAndUnits) {
    const std::pair<const char*, std::int32_t> numbers[] = {
        {"7", 7},
        {"+", 0},
        {"x", 0},
        {"", 0},
        {"-1", -1},
        {"+12", 12},
        {"+-5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"１", 0},
        {"2147483648", -2147483647 - 1},
        {"4294967297", 1},
        {"9223372036854775808", 0},
    };
    for (auto [text, value] : numbers)
        EXPECT_EQ(GoogleHelp::Number(GoogleHelp::ToUtf16(text)), value) << text;

    const std::u16string units = GoogleHelp::ToUtf16("a😀");
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(GoogleHelp::charCodeAt(units, 0), 'a');
    EXPECT_EQ(GoogleHelp::charCodeAt(units, 1), 0xD83D);
    EXPECT_EQ(GoogleHelp::charCodeAt(units, 2), 0xDE00);
    EXPECT_EQ(GoogleHelp::charAt(units, 3), 0);
    EXPECT_EQ(GoogleHelp::charAt(units, -1), 0);
    // A lone surrogate survives the round trip; broken UTF-8 becomes U+FFFD.
    EXPECT_EQ(GoogleHelp::ToUtf16(GoogleHelp::ToUtf8(u"\xD83D")), u"\xD83D");
    EXPECT_EQ(GoogleHelp::ToUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(GoogleHelp::ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
}

class TranslationPageTest : public test::EngineTest {};

TEST_F(TranslationPageTest, KeyOnTheHomePage) {
    EXPECT_EQ(GoogleTrans::GetTkk("x={lang:'en',tkk:'406398.2087938574',v:2}"), kKey);
    // The first match, and the shortest.
    EXPECT_EQ(GoogleTrans::GetTkk("tkk:'1.2',a tkk:'3.4',"), "1.2");
    EXPECT_EQ(GoogleTrans::GetTkk("tkk:'1.2' tkk:'3.4',"), "1.2' tkk:'3.4");
    EXPECT_EQ(GoogleTrans::GetTkk("<html>no key here</html>"), "");
    EXPECT_EQ(GoogleTrans::GetTkk(""), "");
    EXPECT_FALSE(log->Contains(LogLevel::Error, "Error:"));
}

TEST(TranslationToken, AnswerOfTheSignedEndpoint) {
    std::string error;
    EXPECT_EQ(GoogleTrans::ParseAnswer(R"([[["Hello","你好",null,null,3]],null,"zh-CN"])", &error),
              "Hello");
    // Only the first sentence.
    EXPECT_EQ(
        GoogleTrans::ParseAnswer(R"([[["One. ","Un. ",null],["Two.","Deux.",null]]])", &error),
        "One. ");
    EXPECT_FALSE(GoogleTrans::ParseAnswer("[[[\"Hello\"]],\"x\"", &error));
    EXPECT_EQ(error, "the answer has no \",\" before its first \"]\"");
    EXPECT_FALSE(GoogleTrans::ParseAnswer("<html>busy</html>", &error));
    EXPECT_EQ(error, "the answer has no \"]\"");
}

}  // namespace
}  // namespace corvanta
