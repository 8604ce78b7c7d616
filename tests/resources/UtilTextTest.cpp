/*
 * Checks how translated strings and JSON texts get from asset bundles to their callers.
 * TranslationSource is first tested alone as an XML parser and lookup table. The fixture tests
 * then ship bundles, call Util with a "bundle@asset" path and step frames until the callback has
 * run. Answers never arrive inside the call, even for an unknown bundle, so a test checks the
 * count both before and after stepping. The installed table is static and outlives a single call.
 */
#include "platform/ui/TranslationSource.h"
#include "resources/BundleFixture.h"
#include "scripting/Util.h"

using corvanta::Util;
using corvanta::platform::ui::TranslationSource;
using corvanta::test::ResourceManagerTest;
using namespace corvanta::platform::engine;

namespace {

// Holds the awkward cases together: a repeated name, a CDATA section with markup characters, and
// an entry without a name.
constexpr const char* kTable = R"(<?xml version="1.0" encoding="utf-8"?>
<strings lang="de">
  <string name="login.title">Willkommen</string>
  <string name="shop.buy"><![CDATA[Kaufen & <gehen>]]></string>
  <string name="login.title">Hallo</string>
  <string>no name</string>
</strings>)";

class UtilTextTest : public ResourceManagerTest {
  protected:
    // The installed table is shared by the whole process, so it is cleared to keep it out of the
    // next test.
    ~UtilTextTest() override { TranslationSource::Clear(); }
};

}  // namespace

TEST(TranslationSource, ReadsAStringTable) {
    TranslationSource source;
    std::string error;
    ASSERT_TRUE(source.LoadXml(kTable, &error)) << error;
    EXPECT_EQ(source.Language(), "de");
    // Four string elements leave two entries: login.title counts once and the nameless one is
    // skipped.
    EXPECT_EQ(source.Size(), 2u);
    EXPECT_EQ(source.Translate("login.title"), "Hallo");  // the later entry wins
    EXPECT_EQ(source.Translate("shop.buy"), "Kaufen & <gehen>");
    EXPECT_EQ(source.Translate("missing", "authored"), "authored");
    // The string element is never closed, so the text is not well-formed and the load fails.
    EXPECT_FALSE(source.LoadXml("<strings><string name='a'>x</strings>", &error));
    EXPECT_NE(error.find("not valid XML"), std::string::npos);
    EXPECT_EQ(source.Size(), 2u);  // a failed load keeps the table
}

TEST_F(UtilTextTest, GetLanguageInstallsTheTableAndReleasesTheBundle) {
    auto& w = Bundle("ui/lang");
    w.AddText("de.xml", kTable);
    w.AddText("broken.xml", "<strings>");
    Ship();
    int calls = 0;
    // The part before the @ names the bundle. The part after it finds de.xml without its extension
    // being given.
    Util::GetLanguage("ui/lang@lang/de", [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(StepUntil([&] { return calls == 1; }));
    ASSERT_TRUE(TranslationSource::Current());
    EXPECT_EQ(TranslationSource::Current()->Translate("shop.buy"), "Kaufen & <gehen>");
    EXPECT_TRUE(Util::loadFinish);
    // Released inside the answer, while the request is served: balanced at 0.
    EXPECT_EQ(manager->ReferenceCount("ui/lang"), 0);

    // Malformed XML keeps the installed table; the function is still called.
    auto before = TranslationSource::Current();
    Util::GetLanguage("ui/lang@lang/broken", [&] { ++calls; });
    ASSERT_TRUE(StepUntil([&] { return calls == 2; }));
    // Compares the pointers, not the contents: the very same table is still installed.
    EXPECT_EQ(TranslationSource::Current(), before);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "GetLanguage broken.xml"));

    // An unknown bundle queues nothing but does not leave the caller waiting; like any load it
    // answers on a later frame.
    Util::GetLanguage("nobundle", [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    Step();
    EXPECT_EQ(calls, 3);
}

TEST_F(UtilTextTest, GetjsonFileAnswersTheTextOrAnEmptyObject) {
    Bundle("config/settings").AddText("game.json", R"({"speed":2})");
    Ship();
    std::vector<std::string> got;
    auto keep = [&](const std::string& text) { got.push_back(text); };
    Util::GetjsonFile("config/settings@config/game", keep);
    Util::GetjsonFile("config/settings@config/absent", keep);
    // Both requests are served over later frames, and their answers arrive in the order they were
    // asked.
    ASSERT_TRUE(StepUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0], R"({"speed":2})");
    EXPECT_EQ(got[1], "{}");
    // An unknown bundle gives the same "{}" as an absent asset, so a caller can parse the text
    // either way.
    Util::GetjsonFile("nobundle@x", keep);
    EXPECT_EQ(got.size(), 2u);
    Step();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "{}");
}
