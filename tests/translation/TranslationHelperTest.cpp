// The translation helper's two modes against the development server, its cache and the
// language map.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/StalledListener.h"
#include "translation/GoogleLanguageMap.h"
#include "translation/GoogleTranslationHelper.h"
#include "translation/TranslationFixture.h"

namespace corvanta {
namespace {

using platform::engine::LogLevel;
using Helper = GoogleTranslationHelper;
using Texts = std::vector<std::string>;

// Drives the translation helper's free and keyed modes, its cache and the language map against the
// loopback server. A test starts a request, steps the engine until a shared record shows the
// answer, then compares it with the requests the server counted. The helper's address and cache
// and the language map are static state that outlives a test, so the base SetUp resets them before
// each one. Refusals and cache hits are checked without any stepping, which proves they answer
// inside the call.
class TranslationHelperTest : public test::TranslationTest {
  protected:
    // Both optionals empty means no answer yet. The success handler sets text and the failure
    // handler sets error, so a test can tell which one ran.
    struct Answer {
        std::int64_t index = 0;
        std::optional<std::string> text;
        std::optional<std::string> error;
    };
    // A free-mode request that records what it answers.
    std::shared_ptr<Answer> Free(std::int64_t index, const std::string& sl, const std::string& tl,
                                 const std::string& text) {
        // Both handlers hold the record by shared pointer, so it stays valid after Free returns,
        // even if the answer comes late.
        auto answer = std::make_shared<Answer>();
        Helper::FreeTrans(
            index, sl, tl, text,
            [answer](std::int64_t i, const std::string& t) {
                answer->index = i;
                answer->text = t;
            },
            [answer](std::int64_t i, const std::string& e) {
                answer->index = i;
                answer->error = e;
            });
        return answer;
    }
    bool Answered(const std::shared_ptr<Answer>& a) {
        // Either outcome ends the wait, so a failed request shows up as a missing text.
        return StepUntil([&] { return a->text || a->error; });
    }
};

TEST_F(TranslationHelperTest, FreeModeAsksTheProxyOrThePublicEndpoint) {
    // No proxy (or a one-character one): the public endpoint.
    Helper::SetURL("/");
    auto a = Free(7, "", "en", "你好");
    ASSERT_TRUE(Answered(a));
    EXPECT_EQ(a->index, 7);
    EXPECT_EQ(a->text, "Hello");
    EXPECT_EQ(Count("/translate_a/single"), 1u);
    EXPECT_EQ(LastParam("/translate_a/single", "client"), "gtx");
    EXPECT_EQ(LastParam("/translate_a/single", "sl"), "auto");
    EXPECT_EQ(LastParam("/translate_a/single", "q"), "你好");

    // With a proxy, the proxy; a text of several sentences gives its first sentence only.
    Helper::SetURL(server->BaseUrl() + "/backstage");
    auto b = Free(8, "en", "fr", "Fair winds, captain! See you soon.");
    ASSERT_TRUE(Answered(b));
    EXPECT_EQ(b->text, "Bon vent, capitaine !");
    // The helper appends "/sdk/translate" to its address. The public address is on the same
    // server, so only the path tells the two routes apart.
    EXPECT_EQ(Count("/backstage/sdk/translate"), 1u);
    EXPECT_EQ(LastParam("/backstage/sdk/translate", "sl"), "en");
    EXPECT_EQ(LastParam("/backstage/sdk/translate", "tl"), "fr");
}

TEST_F(TranslationHelperTest, ACachedTranslationAnswersWithinTheCall) {
    auto first = Free(1, "en", "zh-CN", "Hello");
    ASSERT_TRUE(Answered(first));
    EXPECT_EQ(first->text, "你好");
    EXPECT_EQ(Helper::GetCache("zh-CN", "Hello"), "你好");
    // The same text and target: answered before FreeTrans returns, no request.
    auto second = Free(2, "", "zh-CN", "Hello");
    // The key is built from target and text alone, here "zh-CN_Hello", so the source language
    // given to either call plays no part in the hit.
    EXPECT_EQ(second->text, "你好");
    EXPECT_EQ(second->index, 2);
    EXPECT_EQ(Count("/translate_a/single"), 1u);
    // Another target is another entry.
    auto third = Free(3, "", "fr", "Hello");
    // Checked before any step: a text here would mean that the cache had answered for the wrong
    // target.
    EXPECT_FALSE(third->text);
    ASSERT_TRUE(Answered(third));
    EXPECT_EQ(third->text, "[fr] Hello");
}

TEST_F(TranslationHelperTest, FailuresAreReportedAndNotCached) {
    server->SetTranslationFault(devserver::TranslationFault::NotJson);
    auto a = Free(4, "", "en", "你好");
    ASSERT_TRUE(Answered(a));
    // Answered stops on a text or an error, so no text here means that the failure handler ran.
    EXPECT_FALSE(a->text);
    EXPECT_TRUE(log->Contains(
        LogLevel::Error, "[Lingvane] the translation answer is not the expected JSON: <html>"));
    // A cached failure would be served to each later request for the same text and target.
    EXPECT_EQ(Helper::CacheSize(), 0u);

    // A web error: no message of the helper's own, the failure handler only.
    server->SetTranslationFault(devserver::TranslationFault::None);
    // Port 1 on loopback is expected to have no listener, so the transfer itself fails and there
    // is no answer to parse.
    Helper::SetURL("http://127.0.0.1:1");
    // The unreadable answer above logged a "[Lingvane]" line, which the last check of this test
    // would otherwise find.
    log->Clear();
    auto b = Free(5, "", "en", "你好");
    ASSERT_TRUE(Answered(b));
    EXPECT_FALSE(b->text);
    EXPECT_TRUE(b->error && !b->error->empty());
    EXPECT_FALSE(log->Contains("[Lingvane]"));
}

TEST_F(TranslationHelperTest, CacheKeepsTheFirstEntryAndItsBound) {
    EXPECT_EQ(Helper::GetCacheKey("en", "Hi"), "en_Hi");
    Helper::DoCache("en", "Hi", "first");
    Helper::DoCache("en", "Hi", "second");
    EXPECT_EQ(Helper::GetCache("en", "Hi"), "first");
    // 299 more entries, t1 to t299, join "Hi" and bring the cache to exactly 300, with nothing
    // pushed out yet.
    for (int i = 1; i < 300; ++i) Helper::DoCache("en", "t" + std::to_string(i), "x");
    EXPECT_EQ(Helper::CacheSize(), 300u);
    // The 301st entry pushes out exactly one, the oldest.
    Helper::DoCache("en", "t300", "x");
    EXPECT_EQ(Helper::CacheSize(), 300u);
    EXPECT_FALSE(Helper::GetCache("en", "Hi"));
    // t1 is the next oldest entry. That it is still there shows that the bound drops a single
    // entry and does not clear the cache.
    EXPECT_TRUE(Helper::GetCache("en", "t1"));
    EXPECT_TRUE(Helper::GetCache("en", "t300"));
}

TEST_F(TranslationHelperTest, LanguageMapReadsTheResourceAndFindsNames) {
    const auto& map = GoogleLanguageMap::GetMap();
    // The fixture's resource has seven lines. The blank one and "broken line", which has no comma,
    // give no entry, so five remain in file order.
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(map[0], (std::pair<std::string, std::string>{"English", "en"}));
    // Written as "French ,fr" in the resource: blanks around the comma belong to neither the name
    // nor the code.
    EXPECT_EQ(map[3], (std::pair<std::string, std::string>{"French", "fr"}));

    // An exact name has to win over containment. "Chinese" is part of both Chinese names and takes
    // the earlier line, zh-CN. "Modern Norwegian" neither contains "Norwegian Bokmal" nor is
    // contained in it, and matches through the word "Norwegian" alone.
    const std::pair<const char*, std::optional<std::string>> lookups[] = {
        {"Chinese Traditional", "zh-TW"},  // exact
        {"Chinese", "zh-CN"},              // contained in a name: the first such name
        {"French (France)", "fr"},         // contains a name
        {"Bokmal", "no"},                  // contained in a name as well
        {"Modern Norwegian", "no"},        // contains a word of a name with spaces
        {"Klingon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, code] : lookups) EXPECT_EQ(GoogleLanguageMap::Get(name), code) << name;
}

TEST_F(TranslationHelperTest, LanguageMapWithoutItsResource) {
    // SetUp has reset the map and nothing has read it since, so removing the file now still takes
    // effect at the first GetMap.
    std::filesystem::remove(tmp.path() / "Resources/GoogleLanguageMap.txt");
    EXPECT_TRUE(GoogleLanguageMap::GetMap().empty());
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "GoogleLanguageMap is missing"));
    EXPECT_FALSE(GoogleLanguageMap::Get("English"));
}

// Adds the keyed mode, which takes a list of texts and reports through a single callback instead
// of a success and a failure handler.
class KeyModeTest : public TranslationHelperTest {
  protected:
    struct KeyAnswer {
        // Kept apart from texts because a failure also calls back, with no texts. Without the
        // flag, a failure would look like a request still waiting.
        bool called = false;
        std::optional<Texts> texts;
    };
    std::shared_ptr<KeyAnswer> Key(const std::string& tl, std::optional<Texts> texts) {
        auto answer = std::make_shared<KeyAnswer>();
        Helper::Trans(9, "ignored", tl, texts,
                      [answer](std::int64_t i, const std::optional<Texts>& t) {
                          EXPECT_EQ(i, 9);
                          answer->called = true;
                          answer->texts = t;
                      });
        return answer;
    }
};

TEST_F(KeyModeTest, RefusalsAnswerNothing) {
    struct Case {
        const char* target;
        std::optional<Texts> texts;
        LogLevel level;
        const char* line;
    };
    const Case cases[] = {
        {"", Texts{"Hello"}, LogLevel::Warning, "[Lingvane] target not found "},
        {"xx", Texts{"Hello"}, LogLevel::Warning, "[Lingvane] target not found xx"},
        {"fr", Texts{}, LogLevel::Warning, "[Lingvane] source should not be null!"},
        {"fr", std::nullopt, LogLevel::Warning, "[Lingvane] source should not be null!"},
        // The settings' key is empty.
        {"fr", Texts{"Hello"}, LogLevel::Error,
         "Google Translation API Key is null, Please fill it in GoogleTranslationSetting"},
    };
    for (const Case& c : cases) {
        // Two neighbouring cases expect the same line, so a line left from the first would satisfy
        // the second.
        log->Clear();
        auto a = Key(c.target, c.texts);
        // No step runs between the call and this check: a refusal has to call back before Trans
        // returns.
        EXPECT_TRUE(a->called) << c.line;
        EXPECT_FALSE(a->texts) << c.line;
        EXPECT_TRUE(log->Contains(c.level, c.line)) << c.line;
    }
    // Covers all the cases above: none of them reached the server.
    EXPECT_EQ(Count("/language/translate/v2"), 0u);
}

TEST_F(KeyModeTest, WithAKeyTheKeyedInterfaceAnswersEveryText) {
    WriteSettings("test-key-123");
    auto a = Key("fr", Texts{"Hello", "Fair winds, captain!"});
    ASSERT_TRUE(StepUntil([&] { return a->called; }));
    ASSERT_TRUE(a->texts);
    // The answers come back in the order of the texts that were sent.
    EXPECT_EQ(*a->texts, (Texts{"[fr] Hello", "Bon vent, capitaine !"}));
    EXPECT_EQ(LastParam("/language/translate/v2", "key"), "test-key-123");
    // Both texts travel in one request as a repeated "q" parameter.
    EXPECT_EQ(server->Requests().back().params.count("q"), 2u);
    // The key is part of the request's parameters, and it must not leak into the log.
    EXPECT_FALSE(log->Contains("test-key-123"));

    // One text is cached under text + "_" + target, apart from the free mode's entries.
    auto b = Key("fr", Texts{"Hello"});
    ASSERT_TRUE(StepUntil([&] { return b->called; }));
    EXPECT_EQ(Helper::GetCache("Hello", "fr"), "[fr] Hello");
    // The keyed mode stored "Hello_fr", while this lookup builds "fr_Hello", the form the free
    // mode uses. Neither mode sees the other's entries.
    EXPECT_FALSE(Helper::GetCache("fr", "Hello"));
    auto c = Key("fr", Texts{"Hello"});
    EXPECT_TRUE(c->called);
    // One request for the pair of texts and one for b; c came from the cache.
    EXPECT_EQ(Count("/language/translate/v2"), 2u);

    // An answer without "data" answers nothing.
    server->SetTranslationFault(devserver::TranslationFault::NotJson);
    // A text not used before, since "Hello" would be answered from the cache and never meet the
    // fault.
    auto d = Key("fr", Texts{"Bye"});
    ASSERT_TRUE(StepUntil([&] { return d->called; }));
    EXPECT_FALSE(d->texts);
}

TEST_F(KeyModeTest, AnUnansweredRequestTimesOut) {
    // Has to stay in scope until the wait is over, because it is what keeps the connection attempt
    // unanswered.
    test::StalledListener stalled;
    if (!stalled.stalled()) GTEST_SKIP() << "the system answered every connection attempt";
    // Only the keyed address moves to the stalled port; the other addresses stay on the server.
    WriteSettings("test-key-123", "http://127.0.0.1:" + std::to_string(stalled.port()));
    auto a = Key("fr", Texts{"Hello"});
    // The large bound lets the request's own time-out come first; if StepUntil gave up earlier,
    // the test would fail here.
    ASSERT_TRUE(StepUntil([&] { return a->called; }, 100000));
    EXPECT_FALSE(a->texts);
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "[Lingvane] request google trans time out!"));
}

}  // namespace
}  // namespace corvanta
