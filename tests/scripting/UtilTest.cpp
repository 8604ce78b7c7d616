/*
 * Checks the static helpers of Util without booting a game: splitting bundle URIs, digests and
 * percent form, file access, and the search for a bundle on disk. The file tests work in temporary
 * folders. The bundle tests put the same bundle into several folders with different text, so the
 * loaded text tells which folder won.
 */
#include <filesystem>
#include <fstream>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/system/Application.h"
#include "scripting/Util.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
namespace fs = std::filesystem;

TEST(UtilUri, ParseBundleAssetUriTable) {
    struct Case {
        const char* uri;
        const char* bundle;
        const char* asset;
        const char* sub;
    } cases[] = {
        {"UI/Login@Prefabs/LoginPanel", "ui/login", "loginpanel", ""},
        {"Model/Npc/npc@CarLight", "model/npc/npc", "npc@carlight", ""},
        {"ui/atlas/icons$Coin", "ui/atlas/icons", "icons", "coin"},
        {"ui/login", "ui/login", "login", ""},
        {"ui/login/", "ui/login/", "", ""},
        {"login", "login", "login", ""},
        {"http://cdn.invalid/StreamingAssets/head/pic.png?ver=12",
         "http://cdn.invalid/streamingassets/head/pic.png?ver=12", "pic.png", ""},
        {"@only", "@only", "@only", ""},
    };
    // The bundle is the lower-cased part before the first mark, and the asset is what follows the
    // last slash of the whole URI, less the sub-asset. So "Model/Npc/npc@CarLight" gives the asset
    // "npc@carlight", while "UI/Login@Prefabs/LoginPanel" gives "loginpanel". A trailing slash
    // leaves the asset empty.
    for (const auto& c : cases) {
        std::string bundle, asset, sub;
        Util::ParseBundleAssetURI(c.uri, bundle, asset, sub, '@', '$');
        EXPECT_EQ(bundle, c.bundle) << c.uri;
        EXPECT_EQ(asset, c.asset) << c.uri;
        EXPECT_EQ(sub, c.sub) << c.uri;
    }
    // The four-argument form always uses '@' and '$' and drops the sub-asset.
    std::string bundle, asset;
    Util::ParseBundleAssetURI("ui/atlas/icons$Coin", bundle, asset, '#');
    EXPECT_EQ(bundle, "ui/atlas/icons");
    EXPECT_EQ(asset, "icons");

    EXPECT_EQ(Util::GetBundleAssetURI("UI/Login@Panel", '@'), "ui/login");
    EXPECT_EQ(Util::GetBundleAssetURI("@UI/Login", '@'), "@ui/login");  // a leading mark is ignored
}

TEST(UtilText, DigestsAndPercentForm) {
    EXPECT_EQ(Util::md5("hello"), "5d41402abc4b2a76b9719d911017c592");
    // Every byte is encoded, letters too: 'a' is 0x61 and becomes "%61". There is no padding, so
    // the newline, 0x0A, gives "%A" and not "%0A".
    EXPECT_EQ(Util::ConvertToUtf8Str("a b"), "%61%20%62");
    EXPECT_EQ(Util::ConvertToUtf8Str("\n"), "%A");
    EXPECT_EQ(Util::ConvertToUtf8Str("\xC3\xA9"), "%C3%A9");
}

TEST(UtilFiles, FileHelpersAndTheirErrors) {
    corvanta::test::TempDir dir;
    std::string file = dir.str() + "/a.txt";
    // For a missing file the length is the text "0" and the content is empty, but GetFileText and
    // md5file throw.
    EXPECT_EQ(Util::GetFileLength(file), "0");
    EXPECT_EQ(Util::GetFileContent(file), "");
    EXPECT_THROW(Util::GetFileText(file), std::runtime_error);
    try {
        Util::md5file(file);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
    }
    std::ofstream(file) << "hello";
    EXPECT_EQ(Util::GetFileLength(file), "5");
    EXPECT_EQ(Util::md5file(file), "5d41402abc4b2a76b9719d911017c592");
    Util::MakePathExist(dir.str() + "/x/y");
    std::ofstream(dir.str() + "/x/y/z.txt") << "z";
    // Copies what is inside x, subfolders included, so x/y/z.txt arrives as copy/y/z.txt.
    Util::CopyDir(dir.str() + "/x", dir.str() + "/copy");
    EXPECT_EQ(Util::GetFileText(dir.str() + "/copy/y/z.txt"), "z");
    Util::DelDir(dir.str() + "/copy", true);
    EXPECT_FALSE(Util::DirExists(dir.str() + "/copy"));
    Util::DelDir(dir.str() + "/never", true);  // a missing folder is no error
}

class UtilBundles : public corvanta::test::EngineTest {
  protected:
    // Writes a bundle whose only asset holds the given text. The bundle's own name stays
    // "ui/login" wherever the file is put.
    void Bundle(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        eng::AssetBundleWriter w("ui/login");
        w.AddText("where.txt", text);
        std::string error;
        ASSERT_TRUE(w.Write(path, error)) << error;
    }
    corvanta::test::TempDir persistent, shipped;
};

TEST_F(UtilBundles, BundlesAreFoundDownloadedFirstThenExtraThenShipped) {
    eng::Application::SetPersistentDataPath(persistent.str());
    eng::Application::SetStreamingAssetsPath(shipped.str());
    Bundle(shipped.str() + "/ui/login", "shipped");
    // Reports which copy was loaded, or "none". The bundle is unloaded with its assets after each
    // look, so the next call starts with none open.
    auto where = [](bool fromPkg) {
        auto b = Util::LoadABFromFile("ui/login", fromPkg);
        if (!b) return std::string("none");
        std::string text = b->LoadAsset<eng::TextAsset>("where")->Text();
        b->Unload(true);
        return text;
    };
    EXPECT_EQ(where(false), "shipped");
    // Each copy added from here on overtakes the one before: ExAssets wins over the shipped file,
    // and the persistent StreamingAssets folder wins over both.
    Bundle(persistent.str() + "/ExAssets/ui/login", "extra");
    EXPECT_EQ(where(false), "extra");
    Bundle(persistent.str() + "/StreamingAssets/ui/login", "downloaded");
    EXPECT_EQ(where(false), "downloaded");
    // With fromPkg set, the two persistent folders are passed over, although both hold the bundle.
    EXPECT_EQ(where(true), "shipped");
    EXPECT_EQ(Util::GetABFileURI("ui/login"), persistent.str() + "/StreamingAssets/ui/login");
    EXPECT_EQ(Util::GetABFileURI("http://x.invalid/a"), "http://x.invalid/a");
    EXPECT_EQ(Util::LoadABFromFile("ui/none", false), nullptr);
    // The URI is reduced to its bundle name, "ui/login", before the lookup, so upper case and the
    // asset part do not matter.
    EXPECT_TRUE(Util::HasExABFile("UI/Login@panel", '@', '$'));
    EXPECT_FALSE(Util::HasExABFile("ui/other", '@', '$'));
}

TEST(UtilLua, CallMethodWithoutTheLuaManagerAnswersNothing) {
    // No game is booted here, so there is no Lua manager, and the call answers with an empty
    // result instead of failing.
    EXPECT_FALSE(Util::CallMethod("Network", "OnSocket", {}).has_value());
}
