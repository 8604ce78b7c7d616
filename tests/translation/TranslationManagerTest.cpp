// The manager's requests as the host and the scripts make them, and the token-signed
// self-test, against the development server.
#include <gtest/gtest.h>

#include <vector>

#include "boot/HostLuaClasses.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "translation/GoogleTrans.h"
#include "translation/GoogleTranslationManager.h"
#include "translation/TranslationFixture.h"

namespace corvanta {
namespace {

using platform::engine::LogLevel;
using platform::engine::SceneObject;

// Runs the translation manager as a component in a live scene, called from C++ and from Lua, and
// then the self-test component that fetches a key and signs its own request. Manager answers are
// gathered in a list, so an extra or missing callback shows in its size, and the server's request
// counts show which address was used. The server faults set by some tests produce the failure
// paths.
class TranslationManagerTest : public test::TranslationTest {
  protected:
    void SetUp() override {
        // The server, the settings and the cleared cache must be in place before the manager is
        // created.
        TranslationTest::SetUp();
        manager = SceneObject::Create("GameManager")->AddComponent<GoogleTranslationManager>();
    }
    struct Call {
        bool ok;
        std::int64_t index;
        std::string text;
    };
    GoogleTranslationManager::HostCallback Record() {
        // The callback captures the fixture itself. That holds because TearDown resets the engine,
        // aborting transfers in flight, before the fixture's members are destroyed.
        return [this](bool ok, std::int64_t i, const std::string& t) {
            calls.push_back({ok, i, t});
        };
    }

    // Not owned here: the component belongs to its scene object and must not be used after the
    // engine is reset.
    GoogleTranslationManager* manager = nullptr;
    std::vector<Call> calls;
};

TEST_F(TranslationManagerTest, OneRequestPerIndexThroughTheBackEnd) {
    manager->TranslateText(42, "你好", "zh-CN", "en", Record());
    // The text differs from the first one, so an answer to this call would be recognisable.
    manager->TranslateText(42, "船长，欢迎回港。", "zh-CN", "en", Record());  // pending: ignored
    EXPECT_TRUE(manager->IsPending(42));
    ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
    // Gives a wrongly sent second request time to answer before the calls are counted.
    Step(5);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].ok);
    EXPECT_EQ(calls[0].index, 42);
    EXPECT_EQ(calls[0].text, "Hello");
    EXPECT_FALSE(manager->IsPending(42));
    // TranslateText points the helper at the channel's back end (S2 for the default channel).
    EXPECT_EQ(Count("/sdk/translate"), 1u);
    EXPECT_EQ(Count("/translate_a/single"), 0u);

    // Cached: answered within the call.
    manager->TranslateText(43, "你好", "zh-CN", "en", Record());
    // No step has run since the call, so the second record can only come from within it.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].index, 43);
    EXPECT_EQ(Count("/sdk/translate"), 1u);
}

TEST_F(TranslationManagerTest, ByUrlKeepsTheHelpersAddress) {
    manager->SetTranslateURL("");
    // Names under ".invalid" never resolve, so if the manager used this address the request would
    // fail instead of returning a text.
    manager->TranslateTextByURL(1, "Hello", "en", "zh-CN", "http://ignored.invalid", Record());
    ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].text, "你好");
    EXPECT_EQ(Count("/translate_a/single"), 1u);
    EXPECT_EQ(Count("/sdk/translate"), 0u);
}

TEST_F(TranslationManagerTest, AFailedRequestAnswersFalseAndFreesTheIndex) {
    server->SetTranslationFault(devserver::TranslationFault::NotJson);
    manager->TranslateText(5, "你好", "zh-CN", "en", Record());
    ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
    EXPECT_FALSE(calls[0].ok);
    // A failure still calls back, with an empty text, so the caller is not left waiting.
    EXPECT_EQ(calls[0].text, "");
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "GoogleTranslation: translation 5 failed"));
    EXPECT_FALSE(manager->IsPending(5));

    server->SetTranslationFault(devserver::TranslationFault::None);
    // Index 5 is accepted again because the failure cleared its pending mark. If the mark stayed,
    // this call would be ignored and the wait below would run out.
    manager->TranslateText(5, "你好", "zh-CN", "en", Record());
    ASSERT_TRUE(StepUntil([&] { return calls.size() == 2; }));
    EXPECT_TRUE(calls[1].ok);
}

TEST_F(TranslationManagerTest, ScriptsGetTheIndexAsDecimalText) {
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    lua.SetGlobal("mgr", manager);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it becomes 9007199254740992 on
    // its way to the manager. The callback receives the index as a string, which carries the
    // digits without another conversion.
    lua.DoString(R"(
        results = {}
        mgr:TranslateText(9007199254740993, "你好", "zh-CN", "en", function(ok, index, text)
            results[#results + 1] = {ok, index, type(index), text}
        end)
        mgr:TranslateText(2, "Fair winds, captain!", "en", "zh-CN", function(ok, index, text)
            results[#results + 1] = {ok, index, type(index), text}
        end))",
                 "test");
    ASSERT_TRUE(StepUntil([&] { return lua.DoString("return #results", "n")[0].AsNumber() == 2; }));
    // The two answers may arrive in either order, so the rows are sorted by translated text, which
    // puts "Hello" first. The boolean goes through tostring because table.concat accepts only
    // strings and numbers.
    const std::string joined = lua.DoString(R"(
            table.sort(results, function(a, b) return a[4] < b[4] end)
            local out = {}
            for _, r in ipairs(results) do out[#out + 1] = table.concat({tostring(r[1]), r[2], r[3], r[4]}, "|") end
            return table.concat(out, ";"))",
                                            "join")[0]
                                   .AsString();
    EXPECT_EQ(joined, "true|9007199254740992|string|Hello;true|2|string|一路顺风，船长！");
}

TEST_F(TranslationManagerTest, SelfTestFetchesTheKeyAndSignsItsRequest) {
    auto* trans = SceneObject::Create("GoogleTrans")->AddComponent<GoogleTrans>();
    // Nothing else starts the component: adding it and stepping the engine is enough to run the
    // key fetch and the signed request.
    ASSERT_TRUE(StepUntil([&] { return trans->Finished(); }));
    EXPECT_EQ(trans->tkk, devserver::TranslationService::kTokenKey);
    EXPECT_TRUE(log->Contains(LogLevel::Info, std::string("tkk=") + trans->tkk));
    // The token depends on both key and text; the token tests expect the same value for this text.
    EXPECT_TRUE(log->Contains(LogLevel::Info, "tk=916876.773874"));
    EXPECT_EQ(LastParam("/translate_a/single", "tk"), "916876.773874");
    // The signed request identifies itself as "t", where the helper's free mode sends "gtx".
    EXPECT_EQ(LastParam("/translate_a/single", "client"), "t");
    EXPECT_EQ(LastParam("/translate_a/single", "hl"), "zh-CN");
    EXPECT_TRUE(log->Contains(LogLevel::Info, "原文:你好\n翻译:Hello"));
}

TEST_F(TranslationManagerTest, SelfTestWithoutAKeySendsNothing) {
    server->SetTranslationFault(devserver::TranslationFault::NoKey);
    auto* trans = SceneObject::Create("GoogleTrans")->AddComponent<GoogleTrans>();
    // Finished must become true on the failure paths too, or whoever waits for the self-test would
    // wait forever.
    ASSERT_TRUE(StepUntil([&] { return trans->Finished(); }));
    EXPECT_EQ(trans->tkk, "");
    EXPECT_TRUE(log->Contains(LogLevel::Info, "tkk="));
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "no token can be computed and nothing is sent"));
    // The token needs the key, so the run has to end before the translation request.
    EXPECT_EQ(Count("/translate_a/single"), 0u);
}

TEST_F(TranslationManagerTest, SelfTestWithAnUnreadableAnswerLogsNoTranslation) {
    server->SetTranslationFault(devserver::TranslationFault::NotJson);
    auto* trans = SceneObject::Create("GoogleTrans")->AddComponent<GoogleTrans>();
    ASSERT_TRUE(StepUntil([&] { return trans->Finished(); }));
    // The fault spoils only the translation answer; the key was still read from the page, so the
    // run did reach its second request.
    EXPECT_EQ(trans->tkk, devserver::TranslationService::kTokenKey);
    EXPECT_TRUE(log->Contains(
        LogLevel::Error, "GoogleTrans: cannot read the translation answer: the answer has no"));
    // This prefix belongs to the success line, so its absence shows that no result was reported
    // after the error.
    EXPECT_FALSE(log->Contains("翻译:"));
}

}  // namespace
}  // namespace corvanta
