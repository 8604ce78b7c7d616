/*
 * Checks how a Lua state gets its code and its modules: the built-in native libraries, tables
 * registered by the host, and chunks found through the loader's search folders or bundles. Most
 * tests run a short script through the fixture's Eval and compare its first result, while refusals
 * are read through ErrorOf or caught as exceptions. Tests that need files write them into a
 * temporary folder and add that folder to the loader before asking for a chunk. The bundle test
 * uses a loader of its own, which records each request and so shows the order of lookups.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "LuaTestFixture.h"

namespace corvanta::platform::lua::test {
namespace {

class LuaModulesTest : public LuaTest {};

TEST_F(LuaModulesTest, NativeModulesLoad) {
    // Each chunk returns a value that shows the library working, not just present. For example,
    // lpeg captures the letters of 'abc1' and stops at the digit, and band(0xff, 0x0f) gives 15,
    // which is joined to the two hex digits ff.
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"local lpeg = require 'lpeg' return lpeg.match(lpeg.C(lpeg.R('az')^1), 'abc1')", "abc"},
        {"local cjson = require 'cjson' return cjson.encode({a = {1, 2}})", "{\"a\":[1,2]}"},
        {"local safe = require 'cjson.safe' local v, err = safe.decode('{') return "
         "tostring(v) .. ' ' .. type(err)",
         "nil string"},
        {"return type(require('socket.core').gettime())", "number"},
        {"return require('mime.core').b64('hi')", "aGk="},
        {"return tostring(bit.band(0xff, 0x0f)) .. bit.tohex(255, 2)", "15ff"},
        {"return tostring(package.preload['socket.core'] ~= nil)", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.code).AsString(), c.result) << c.code;
    // cjson and cjson.safe are different tables: only the safe one answers errors as values.
    EXPECT_NE(ErrorOf("require('cjson').decode('{')"), "");
}

TEST_F(LuaModulesTest, ModuleTablesGlobalsValuesAndEnums) {
    state.Module("Corvanta.Util").Function("Twice", [](int n) { return 2 * n; });
    // Asking for Mina twice must extend one table: the script below reads both Version and State
    // from it, which would fail if the second call replaced the first table.
    state.Module("Mina").Value("Version", std::string("1.2"));
    state.Module("Mina").Enum("State", {{"Idle", 0}, {"Busy", 1}});
    // The pieces are 8 from Twice(4), the string 1.2 and the enum value 1, joined without
    // separators.
    EXPECT_EQ(Eval("return Corvanta.Util.Twice(4) .. Mina.Version .. Mina.State.Busy").AsString(),
              "81.21");
}

TEST_F(LuaModulesTest, RequireReadsOnlyThroughTheChunkReader) {
    corvanta::test::TempDir dir;
    loader.AddSearchPath(dir.str());
    std::filesystem::create_directories(dir.path() / "Game");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // require looks for it.
    std::ofstream(dir.path() / "Game" / "Rules.lua") << "return {answer = 42}";
    // A dot and a slash in the module name both lead to Game/Rules.lua under the search folder.
    EXPECT_EQ(Eval("return require('Game.Rules').answer").AsNumber(), 42);
    EXPECT_EQ(Eval("return require('Game/Rules').answer").AsNumber(), 42);
    // The default file and C library searchers are gone.
    EXPECT_NE(ErrorOf("require 'os_nothing'").find("no chunk 'os_nothing' in the script loader"),
              std::string::npos);
    // Names that would climb out of the search folders are refused.
    std::ofstream(dir.path() / "secret.lua") << "return 1";
    // The search folder moves down into Game, so '../secret' now points at a file that really
    // exists. The error therefore comes from refusing the name, not from a missing file.
    loader.RemoveSearchPath(dir.str());
    loader.AddSearchPath((dir.path() / "Game").string());
    EXPECT_NE(ErrorOf("require '../secret'"), "");
    EXPECT_THROW(loader.AddSearchPath("relative/dir"), std::invalid_argument);
    try {
        loader.AddSearchPath("lua");
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "lua is not a full path");
    }
}

TEST_F(LuaModulesTest, BytecodeAndDoFile) {
    // Bytecode may contain zero bytes, so it has to travel as a string with a length all the way
    // from string.dump to LoadBuffer.
    const std::string bytecode =
        Eval("return string.dump(function() return 'from bytecode' end)").AsString();
    EXPECT_EQ(state.LoadBuffer(bytecode, "=dumped").Invoke<std::string>(), "from bytecode");
    corvanta::test::TempDir dir;
    loader.AddSearchPath(dir.str());
    // The chunk counts its own runs in a global, so the value 1 below shows that DoFile ran it
    // exactly once.
    std::ofstream(dir.path() / "Main.lua") << "Loaded = (Loaded or 0) + 1 return 'main'";
    EXPECT_EQ(state.DoFile("Main.lua").front().AsString(), "main");
    EXPECT_EQ(state.GetGlobal<int>("Loaded"), 1);
    EXPECT_THROW(state.DoFile("Missing.lua"), LuaException);
}

TEST_F(LuaModulesTest, BundleNamingRule) {
    // The folders of a name are lowercased and joined to "lua" with underscores to form the key,
    // and the lowercased file name gets the ending. Game/UI/Panel becomes lua_game_ui and
    // panel.lua_64.bytes; a name without a folder keeps the bare key lua, and a .lua already
    // present is not doubled.
    const struct {
        const char* name;
        const char* key;
        const char* asset;
    } cases[] = {
        {"Update/Patcher.lua", "lua_update", "patcher.lua_64.bytes"},
        {"Main", "lua", "main.lua_64.bytes"},
        {"Game/UI/Panel", "lua_game_ui", "panel.lua_64.bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LuaFileLoader::BundleKeyFor(c.name), c.key) << c.name;
        EXPECT_EQ(LuaFileLoader::AssetNameFor(c.name), c.asset) << c.name;
    }

    // Bundle mode asks the bundle first, then the layer's own group, and "#A" reads the disk.
    struct BundleLoader : LuaFileLoader {
        // Filled in call order, so the final comparison checks both which lookups took place and
        // their sequence.
        std::vector<std::string> asked;
        std::optional<Bytes> ReadFromBundle(const std::string& key,
                                            const std::string& asset) override {
            asked.push_back(key + "/" + asset);
            // Only this one bundle has content; nullopt stands for an asset that was not found.
            if (key == "lua_game") return Bytes{'r', 'e', 't', 'u', 'r', 'n', ' ', '1'};
            return std::nullopt;
        }
    } bundles;
    corvanta::test::TempDir dir;
    std::ofstream(dir.path() / "Local.lua") << "return 2";
    // Local.lua is on disk and its folder is searched, yet plain "Local" must fail in bundle mode.
    // With "#A" it is read, and the bundle is not asked, which is why asked ends with three
    // entries for four reads.
    bundles.AddSearchPath(dir.str());
    bundles.SetBundleMode(true);
    EXPECT_TRUE(bundles.ReadFile("Game/Thing").has_value());
    EXPECT_FALSE(bundles.ReadFile("Other/Thing").has_value());
    EXPECT_FALSE(bundles.ReadFile("Local").has_value());
    EXPECT_TRUE(bundles.ReadFile("Local#A").has_value());
    EXPECT_EQ(bundles.asked,
              (std::vector<std::string>{"lua_game/thing.lua_64.bytes",
                                        "lua_other/thing.lua_64.bytes", "lua/local.lua_64.bytes"}));
}

}  // namespace
}  // namespace corvanta::platform::lua::test
