/*
 * Writes real bundle files into a temporary folder and opens them again, to check lookup by name,
 * sharing, unloading, loading over frames and the refusal of bad files. Good bundles come from
 * AssetBundleWriter; the index test packs its archives by hand so that it can put any index
 * inside. Loaded bundles are registered by name, and a name can be loaded only once at a time, so
 * a test has to unload a bundle before it opens the same name again. Asynchronous requests finish
 * only when the test steps a frame.
 */
#include <filesystem>
#include <fstream>

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/Resources.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/system/Md5.h"
#include "platform/net/ZipWriter.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

using namespace corvanta::platform::engine;
using corvanta::test::EngineTest;

namespace {

class AssetBundleTest : public EngineTest {
  protected:
    // Asset number 1 is called note1.txt, lies at Notes/Note1.txt and holds "text 1". The file
    // itself is named by a plain number, so the bundle's name can only come from the index inside
    // it.
    std::string WriteBundle(const std::string& name, int texts) {
        AssetBundleWriter writer(name);
        for (int i = 0; i < texts; ++i)
            writer.AddText("note" + std::to_string(i) + ".txt", "text " + std::to_string(i),
                           "Notes/Note" + std::to_string(i) + ".txt");
        std::string path = dir.str() + "/" + std::to_string(counter++);
        std::string error;
        EXPECT_TRUE(writer.Write(path, error)) << error;
        return path;
    }
    corvanta::test::TempDir dir;
    int counter = 0;
};

}  // namespace

TEST_F(AssetBundleTest, OpensIndexesAndLoadsByAnyOfItsNames) {
    std::string error;
    auto bundle = AssetBundle::LoadFromFile(WriteBundle("lua/lua_update", 3), &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->BundleName(), "lua/lua_update");
    // The same asset by file name, in another case, without its extension, and by its path, which
    // is stored with capitals.
    for (const char* name : {"note1.txt", "NOTE1.TXT", "note1", "notes/note1.txt"}) {
        auto text = bundle->LoadAsset<TextAsset>(name);
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->Text(), "text 1");
    }
    EXPECT_EQ(bundle->LoadAsset("missing"), nullptr);
    // The name exists but belongs to a text, so asking for another type finds nothing.
    EXPECT_EQ(bundle->LoadAsset("note1", "Texture2D"), nullptr);
    EXPECT_EQ(bundle->LoadAllAssets("TextAsset").size(), 3u);
    // The same asset object is answered while the bundle is loaded.
    EXPECT_EQ(bundle->LoadAsset("note0"), bundle->LoadAsset("note0.txt"));
}

TEST_F(AssetBundleTest, BadFilesFailWithAReason) {
    std::string notZip = dir.str() + "/not-a-zip";
    std::ofstream(notZip) << "definitely not an archive";
    std::string good = WriteBundle("x", 2);
    std::string truncated = dir.str() + "/truncated";
    auto size = std::filesystem::file_size(good);
    std::filesystem::copy_file(good, truncated);
    // A zip archive keeps its directory at the end, so the first half alone has lost it.
    std::filesystem::resize_file(truncated, size / 2);
    for (const std::string& path : {notZip, truncated, dir.str() + "/absent"}) {
        std::string error;
        EXPECT_EQ(AssetBundle::LoadFromFile(path, &error), nullptr) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

TEST_F(AssetBundleTest, ABundleIsLoadedOnceAndUnloadCanDestroyItsAssets) {
    std::string path = WriteBundle("ui/login", 1);
    auto first = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(first);
    std::string error;
    // The same file is refused while the first bundle is loaded, and the error says so.
    EXPECT_EQ(AssetBundle::LoadFromFile(path, &error), nullptr);
    EXPECT_NE(error.find("already loaded"), std::string::npos);
    EXPECT_EQ(AssetBundle::FindLoaded("ui/login"), first);

    auto kept = first->LoadAsset<TextAsset>("note0");
    first->Unload(false);
    EXPECT_FALSE(kept->IsDestroyed());
    EXPECT_EQ(AssetBundle::FindLoaded("ui/login"), nullptr);

    // Unloading has freed the name, so the same file opens again.
    auto second = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(second);
    auto gone = second->LoadAsset<TextAsset>("note0");
    Handle<TextAsset> watch(gone.get());
    second->Unload(true);
    // The pointer gone still owns the object, so it is the unload that marks it destroyed, not the
    // loss of its last owner. The handle answers from that mark.
    EXPECT_TRUE(gone->IsDestroyed());
    EXPECT_FALSE(watch.Alive());
}

TEST_F(AssetBundleTest, AssetsOfABundleUnloadedWithoutThemLiveWhileWatched) {
    // Scripts watch assets through handles only; the unload must not take them.
    auto bundle = AssetBundle::LoadFromFile(WriteBundle("ui/panel", 2));
    ASSERT_TRUE(bundle);
    // The pointer that LoadAsset returns is gone at the end of this statement, so no owner is left
    // in the test and only the engine can keep the text alive.
    Handle<TextAsset> watch(bundle->LoadAsset<TextAsset>("note1").get());
    bundle->Unload(false);
    ASSERT_TRUE(watch.Alive());
    EXPECT_EQ(watch->Text(), "text 1");
    // Until the unused assets are dropped: then nothing holds it any more.
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(watch.Alive());
}

TEST_F(AssetBundleTest, AsynchronousLoadsCompleteOnALaterFrame) {
    std::string path = WriteBundle("a/b", 2);
    auto open = AssetBundle::LoadFromFileAsync(path);
    bool called = false;
    // Attached before the step, so the callback is in place when the request completes.
    open->OnCompleted([&](AsyncOperation&) { called = true; });
    EXPECT_FALSE(open->IsDone());
    Step();
    ASSERT_TRUE(open->IsDone());
    EXPECT_TRUE(called);
    ASSERT_TRUE(open->Bundle());

    auto one = open->Bundle()->LoadAssetAsync("note1");
    // Two requests made in the same frame are both done after one step.
    auto all = open->Bundle()->LoadAllAssetsAsync("TextAsset");
    EXPECT_FALSE(one->IsDone());
    Step();
    ASSERT_TRUE(one->IsDone() && all->IsDone());
    EXPECT_EQ(std::static_pointer_cast<TextAsset>(one->AssetResult())->Text(), "text 1");
    EXPECT_EQ(all->AllAssets().size(), 2u);

    // A failed load completes like any other; the missing bundle and the error text tell the
    // difference.
    auto failed = AssetBundle::LoadFromFileAsync(dir.str() + "/absent");
    Step();
    EXPECT_TRUE(failed->IsDone());
    EXPECT_EQ(failed->Bundle(), nullptr);
    EXPECT_FALSE(failed->Error().empty());
}

TEST_F(AssetBundleTest, ManifestAnswersBundlesDependenciesAndHashes) {
    AssetBundleManifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.Parse(R"({"bundles":[
        {"name":"ui/login","hash":"h1","dependencies":["ui/common","fonts"]},
        {"name":"ui/common","hash":"h2","dependencies":["fonts","ui/login"]},
        {"name":"fonts","hash":"h3"}]})",
                               error))
        << error;
    EXPECT_EQ(manifest.GetAllAssetBundles(),
              (std::vector<std::string>{"ui/login", "ui/common", "fonts"}));
    // The two ui bundles depend on each other, so the search has to stop at names it has seen. The
    // bundle asked about is left out, and fonts, reached both directly and through ui/common,
    // appears once.
    EXPECT_EQ(manifest.GetAllDependencies("ui/login"),
              (std::vector<std::string>{"ui/common", "fonts"}));
    EXPECT_EQ(manifest.GetAssetBundleHash("fonts"), "h3");
    EXPECT_EQ(manifest.GetAssetBundleHash("nope"), "");
    // A manifest without its list of bundles is refused, not taken as empty.
    EXPECT_FALSE(manifest.Parse("{}", error));
}

TEST(Md5, KnownDigests) {
    EXPECT_EQ(Md5::Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5::Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
}

// The index as the reader sees it: what it keeps, what it skips, and what makes it refuse.
TEST_F(AssetBundleTest, IndexIsReadAsWrittenAndBadOnesAreRefused) {
    struct Case {
        const char* what;
        std::string index;
        std::string error;         // empty: opens
        std::string entries = "";  // name|path|type|settings of each entry, ';'-separated
    };
    // Ends just before the list of assets, so each case adds the list and the closing brace.
    const std::string head = R"({"format":"corvanta-bundle","version":1,"name":"t","assets":)";
    // A missing path falls back to the name, a missing type to TextAsset and missing settings to
    // null. A name inside an unknown member must not replace the one around it, and where a member
    // is repeated the last one counts. An entry with a number for a name is dropped while the
    // bundle still opens. The far newer version is the largest unsigned 64-bit number and must
    // appear unchanged in the message.
    const std::vector<Case> cases = {
        {"full entry", head + R"([{"name":"a.txt","path":"A/a.txt","type":"TextAsset",
          "entry":"assets/0","settings":{"k":[1,{"x":null}],"s":"v"}}]})",
         "", "a.txt|A/a.txt|TextAsset|{\"k\":[1,{\"x\":null}],\"s\":\"v\"};"},
        {"defaults, scalar settings", head + R"([{"name":"b","entry":"assets/0","settings":7}]})",
         "", "b|b|TextAsset|7;"},
        {"unknown members skipped", R"({"extra":{"name":"no","assets":[1]},"name":"t",
          "assets":[[{"name":"nested"}],5,{"name":"c","more":{"name":"deep"},"entry":"assets/0"}],
          "dependencies":[{"assets":[]}]})",
         "", "c|c|TextAsset|null;"},
        {"last of a repeated member", head + R"([{"name":"x","name":"d","entry":"assets/0"}]})", "",
         "d|d|TextAsset|null;"},
        {"entry without a string name", head + R"([{"name":3,"entry":"assets/0"}]})", "", ""},
        {"not JSON", "{\"name\":\"t\",", "malformed index"},
        {"trailing text", head + "[]} x", "malformed index"},
        {"a list", "[]", "malformed index"},
        {"no name", R"({"assets":[]})", "malformed index"},
        {"assets not a list", R"({"name":"t","assets":{}})", "malformed index"},
        {"newer", R"({"name":"t","version":2,"assets":[]})", "newer format (2)"},
        {"far newer", R"({"name":"t","version":18446744073709551615,"assets":[]})",
         "newer format (18446744073709551615)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.str() + "/index" + std::to_string(counter++);
        corvanta::platform::net::ZipWriter zip;
        std::string error;
        ASSERT_TRUE(zip.Create(path, error)) << error;
        ASSERT_TRUE(zip.AddFile(AssetBundle::kIndexEntry, c.index,
                                corvanta::platform::net::ZipWriter::Compression::Store, error));
        // The entries in the table all point at assets/0, so one file serves every case. It is
        // compressed while the index is stored, which takes the reader through both forms.
        ASSERT_TRUE(zip.AddFile("assets/0", "zero",
                                corvanta::platform::net::ZipWriter::Compression::Deflate, error));
        ASSERT_TRUE(zip.Close(error)) << error;
        // Whatever is in error after this comes from the reader, not from the writing.
        error.clear();
        auto bundle = AssetBundle::LoadFromFile(path, &error);
        if (!c.error.empty()) {
            EXPECT_EQ(bundle, nullptr);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(bundle) << error;
        std::string seen;
        // The settings are dumped with their keys in sorted order, whatever order the index had.
        for (const auto& e : bundle->Entries())
            seen += e.name + "|" + e.path + "|" + e.type + "|" + e.settings.dump() + ";";
        EXPECT_EQ(seen, c.entries);
        for (const auto& e : bundle->Entries())
            EXPECT_EQ(bundle->LoadAsset<TextAsset>(e.name)->Text(), "zero");
        // The cases share the bundle name "t"; left loaded, this one would make the next be
        // refused as already loaded.
        bundle->Unload(true);
    }
}
