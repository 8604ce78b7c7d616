/*
 * Exercises the packer from source tree to loaded bundles: script bundle names, the manifest,
 * copied files, compiled scripts, error messages, maps that extend another, and repacking after an
 * edit. The fixture writes a small valid source tree, and PackWith writes a map and packs it. Good
 * results are proved mainly by opening the bundles again, bad input by a fragment of the returned
 * error. Tests that load bundles unload them at their end, so that nothing stays loaded for the
 * next test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <lua.hpp>

#include "boot/HostComponents.h"
#include "packer/Packer.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/TextAsset.h"
#include "support/TestSupport.h"

using namespace corvanta::pack;
using namespace corvanta::platform::engine;
namespace fs = std::filesystem;

namespace {

// Parent folders come first, since ofstream cannot create them. Binary mode keeps line ends as
// given, and with them the positions expected in error messages.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class PackerTest : public ::testing::Test {
  protected:
    PackerTest() {
        Write(src / "lua/Main.lua", "function Main() return 'main' end");
        // Main builds its result from the argument, which lets a test prove that the packed script
        // really runs.
        Write(src / "lua/Update/Patcher.lua", "function Main(lan) return 'patch ' .. lan end");
        Write(src / "lua/UI/Panels/Login.lua", "return 1");
        Write(src / "text/a.txt", "alpha");
        Write(src / "text/deep/b.txt", "beta");
        Write(src / "game.json", R"({"startScene": "Scenes/start.json"})");
        Write(src / "Scenes/start.json", R"({"objects": [{"name": "GameManager"}]})");
    }
    // The map goes to bundles.json, the name the packer reads when the options give no other.
    PackResult PackWith(const std::string& map) {
        Write(src / "bundles.json", map);
        return Pack({src.string(), game.string(), "", {}});
    }
    corvanta::test::TempDir dir;
    fs::path src = dir.path() / "src";
    fs::path game = dir.path() / "game";
};

}  // namespace

// Folders become part of the bundle name, in lower case and joined with underscores, while the
// file keeps its case: UI/Panels/Login.lua goes to lua/lua_ui_panels as Login.lua_64.bytes. A file
// at the top stays in the base bundle, and Common/define shows that a missing .lua is filled in.
TEST(PackerNames, LuaFilesFollowTheLoaderRule) {
    struct Case {
        const char* file;
        const char* bundle;
        const char* asset;
    } cases[] = {
        {"Main.lua", "lua/lua", "Main.lua_64.bytes"},
        {"Update/Patcher.lua", "lua/lua_update", "Patcher.lua_64.bytes"},
        {"UI/Panels/Login.lua", "lua/lua_ui_panels", "Login.lua_64.bytes"},
        {"Common/define", "lua/lua_common", "define.lua_64.bytes"},
    };
    for (const auto& c : cases) {
        LuaPlacement p = PlaceLuaFile(c.file, "lua/lua");
        EXPECT_EQ(p.bundle, c.bundle) << c.file;
        EXPECT_EQ(p.asset, c.asset) << c.file;
    }
}

TEST_F(PackerTest, BuildsBundlesManifestAndCopies) {
    // The ** crosses folders, so text/deep/b.txt is packed too. The three scripts lie in three
    // folders and so end up in three bundles.
    PackResult r = PackWith(R"({"lua": "lua", "copy": ["game.json", "Scenes"],
        "bundles": [{"name": "text/all", "files": ["text/**/*.txt"], "dependencies": ["lua/lua"]}]})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::exists(game / "game.json"));
    EXPECT_TRUE(fs::exists(game / "Scenes/start.json"));

    // The manifest sits in a bundle named after its folder, and that bundle is not in the list
    // checked below.
    auto manifestBundle =
        AssetBundle::LoadFromFile((game / "StreamingAssets/StreamingAssets").string());
    ASSERT_TRUE(manifestBundle);
    auto manifest = manifestBundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(
        manifest->GetAllAssetBundles(),
        (std::vector<std::string>{"lua/lua", "lua/lua_ui_panels", "lua/lua_update", "text/all"}));
    EXPECT_EQ(manifest->GetDirectDependencies("text/all"), (std::vector<std::string>{"lua/lua"}));
    EXPECT_EQ(manifest->GetAssetBundleHash("text/all").size(), 32u);

    auto text = AssetBundle::LoadFromFile((game / "StreamingAssets/text/all").string());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->LoadAsset<TextAsset>("b.txt")->Text(), "beta");

    // The script is LuaJIT bytecode that runs under its source path as chunk name.
    auto update = AssetBundle::LoadFromFile((game / "StreamingAssets/lua/lua_update").string());
    ASSERT_TRUE(update);
    auto chunk = update->LoadAsset<TextAsset>("Patcher.lua_64.bytes");
    ASSERT_TRUE(chunk);
    // The escape character 0x1b opens a precompiled Lua chunk; plain source would begin with the f
    // of function.
    EXPECT_EQ(chunk->Bytes()[0], 0x1b);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string bytes = chunk->Text();
    ASSERT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "Patcher"), 0);
    // Running the chunk only defines the global Main, which is then called with one argument and
    // one expected result.
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    lua_getglobal(L, "Main");
    lua_pushstring(L, "en");
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "patch en");
    lua_close(L);
    for (auto& b : AssetBundle::AllLoaded()) b->Unload(true);
}

TEST_F(PackerTest, BadInputFailsWithAClearMessage) {
    struct Case {
        const char* map;
        // A fragment of the error. For a dependency cycle it starts at the bundle where the cycle
        // closes: a -> b -> c -> b is reported as b -> c -> b, without a.
        const char* expected;
    } cases[] = {
        {"not json", "bundles.json:1:2: syntax error"},
        {"{\n  \"lua\": \"lua\",\n  \"copy\": [\"game.json\"\n}", "bundles.json:4:1: syntax error"},
        {R"({"copies": ["game.json"]})", "unknown key 'copies' (did you mean 'copy'?)"},
        {R"({"bundles": [{"name": "ui/a", "file": ["game.json"]}]})",
         "bundle ui/a: unknown key 'file' (did you mean 'files'?)"},
        {R"({"bundles": [{"name": "ui/a", "files": [{"path": "game.json", "typ": "TextAsset"}]}]})",
         "unknown key 'typ' (did you mean 'type'?)"},
        {R"({"bundles": [{"name": "ui/a", "files": ["ui/Mian.prefab.json"]}]})",
         "Unknown component type 'Mian' on Lamp in ui/Mian.prefab.json (did you mean 'Main'?)"},
        {R"({"bundles": [{"name": "ui/a", "files": ["ui/Broken.prefab.json"]}]})",
         "ui/Broken.prefab.json:2:11: syntax error"},
        {R"({"copy": ["game.json"]})",
         "start scene Scenes/start.json, which is not among the copied"},
        {R"({"copy": ["game.json", "Scenes"]})",
         "Unknown component type 'Mian' on X in Scenes/extra.json (did you mean 'Main'?)"},
        {R"({"bundles": [{"name": "UI/Login", "files": ["game.json"]}]})", "must be lower case"},
        {R"({"bundles": [{"name": "ui/login.bundle", "files": ["game.json"]}]})", "no extension"},
        {R"({"bundles": [{"name": "ui/login", "files": ["missing.txt"]}]})", "missing file"},
        {R"({"bundles": [{"name": "ui/login", "files": ["nothing/*.png"]}]})", "no file matches"},
        {R"({"bundles": [{"name": "ui/login", "files": ["game.json"], "dependencies": ["ui/x"]}]})",
         "unknown bundle ui/x"},
        {R"({"bundles": [{"files": []}]})", "needs a \"name\""},
        {R"({"bundles": [{"name": "a", "files": ["game.json"], "dependencies": ["b"]},
                         {"name": "b", "files": ["game.json"], "dependencies": ["c"]},
                         {"name": "c", "files": ["game.json"], "dependencies": ["b"]}]})",
         "the dependencies of bundle b lead back to it: b -> c -> b"},
        {R"({"bundles": [{"name": "a", "files": ["game.json"], "dependencies": ["a"]}]})",
         "bundle a lead back to it: a -> a"},
        {R"({"copy": ["absent"]})", "missing file"},
        {R"({"lua": "nowhere"})", "script folder not found"},
        {R"({"extends": "bundles.json"})", "\"extends\" goes round in a circle"},
        {R"({"extends": "../outside.json"})", "must name a file below the source tree"},
        {R"({"extends": "absent.json"})", "no absent.json in"},
        {R"({"extends": 3})", "\"extends\" must name a bundle map file"},
    };
    // The Mian cases expect Main as the suggestion, so the component types are registered before
    // packing.
    corvanta::RegisterHostComponents();
    // These files stay in place for the whole loop and matter only to maps that reach them: the
    // prefabs by name, extra.json through the copied Scenes folder.
    Write(src / "ui/Mian.prefab.json", R"({"name": "Lamp", "components": [{"type": "Mian"}]})");
    Write(src / "ui/Broken.prefab.json", "{\n  \"name\": ,\n}");
    Write(src / "Scenes/extra.json",
          R"({"objects": [{"name": "X", "components": [{"type": "Mian"}]}]})");
    // PackWith stores each map as bundles.json, so the map that extends bundles.json names itself,
    // which makes the circle the table expects.
    for (const auto& c : cases) {
        PackResult r = PackWith(c.map);
        EXPECT_FALSE(r.ok) << c.map;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.map << " -> " << r.error;
    }
    Write(src / "lua/Broken.lua", "function (");
    PackResult r = PackWith(R"({"lua": "lua"})");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Broken.lua:1"), std::string::npos) << r.error;
}

// A second version of a game names the first one's map and gives only what differs.
TEST_F(PackerTest, AMapTakesWhatItDoesNotSayFromTheOneItExtends) {
    Write(src / "lua-next/News.lua", "return 'news'");
    // This map gives its own lua list, with the old folder named again; copy and bundles are left
    // out and come from bundles.json.
    Write(src / "next.json", R"({"extends": "bundles.json", "lua": ["lua", "lua-next"]})");
    Write(src / "bundles.json", R"({"lua": "lua", "copy": ["game.json", "Scenes"],
        "bundles": [{"name": "text/all", "files": ["text/**/*.txt"]}]})");
    // The fifth option names the map to start from; PackWith leaves it at its default.
    PackResult r = Pack({src.string(), game.string(), "", {}, "next.json"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::exists(game / "game.json"));
    EXPECT_TRUE(fs::exists(game / "StreamingAssets/text/all"));
    auto scripts = AssetBundle::LoadFromFile((game / "StreamingAssets/lua/lua").string());
    ASSERT_TRUE(scripts);
    // News.lua and Main.lua lie at the top of different script folders, and both go into the base
    // bundle.
    EXPECT_TRUE(scripts->LoadAsset<TextAsset>("News.lua_64.bytes"));
    EXPECT_TRUE(scripts->LoadAsset<TextAsset>("Main.lua_64.bytes"));
    for (auto& b : AssetBundle::AllLoaded()) b->Unload(true);
}

TEST_F(PackerTest, KeepsUnchangedBundlesWhileTheGameHasItsManifestOpen) {
    const PackResult first = PackWith(
        R"({"lua": "lua", "bundles": [{"name": "text/all", "files": ["text/**/*.txt"]}]})");
    ASSERT_TRUE(first.ok) << first.error;
    // A running game holds the manifest bundle open under its name.
    auto open = corvanta::platform::engine::AssetBundle::LoadFromFile(
        (game / "StreamingAssets/StreamingAssets").string());
    ASSERT_TRUE(open);
    // Main.lua lies at the top of the script folder, so lua/lua is the one bundle whose content
    // changes.
    Write(src / "lua/Main.lua", "function Main() return 'edited' end");
    // This pack reads the bundles.json that PackWith left behind, so the map is the same and the
    // sources alone differ.
    PackOptions o{src.string(), game.string(), "", {}};
    o.keepUnchanged = true;
    const PackResult again = Pack(o);
    ASSERT_TRUE(again.ok) << again.error;
    // The other script bundles and text/all have the same content as before and must not be
    // listed.
    EXPECT_EQ(again.changed, std::vector<std::string>{"lua/lua"});
    open->Unload(true);
}
