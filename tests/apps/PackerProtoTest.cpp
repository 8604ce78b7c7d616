/*
 * Packs .proto sources into a bundle and checks that a script can use the compiled result and that
 * faults come back as the packer's error. The first test goes from source text through the bundle
 * into a Lua state, where pb encodes and decodes a message; the second packs faulty input several
 * times and reads the error. Both go through PackWith, which rewrites bundles.json before each
 * run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "packer/Packer.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/lua/Lua.h"
#include "support/TestSupport.h"

using namespace corvanta::pack;
using namespace corvanta::platform::engine;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class PackerProtoTest : public ::testing::Test {
  protected:
    PackResult PackWith(const std::string& map) {
        Write(src / "bundles.json", map);
        return Pack({src.string(), game.string(), "", {}});
    }
    // The loaded bundles are tracked outside the fixture, and a failed ASSERT leaves the test body
    // early, so they are dropped here, where cleanup runs either way.
    ~PackerProtoTest() override {
        for (auto& b : AssetBundle::AllLoaded()) b->Unload(true);
    }
    corvanta::test::TempDir dir;
    fs::path src = dir.path() / "src";
    fs::path game = dir.path() / "game";
};

TEST_F(PackerProtoTest, ProtoFilesBecomeDescriptorSetsThatScriptsLoad) {
    Write(src / "proto/common/ids.proto",
          "syntax = \"proto3\"; package game; message Id { uint64 value = 1; }");
    // The import of ids.proto is relative to the proto folder, not the source root. The test
    // writes no timestamp.proto, so that import has to resolve without the source tree.
    Write(src / "proto/city.proto",
          "syntax = \"proto3\"; package game; import \"common/ids.proto\";\n"
          "import \"google/protobuf/timestamp.proto\";\n"
          "message City { Id id = 1; string name = 2; repeated int32 roads = 3;\n"
          "  google.protobuf.Timestamp founded = 4; }");
    PackResult r = PackWith(R"({"proto": {"folder": "proto", "bundle": "proto/schema"}})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bundles, std::vector<std::string>{"proto/schema"});
    auto bundle = AssetBundle::LoadFromFile((game / "StreamingAssets/proto/schema").string());
    ASSERT_TRUE(bundle);
    // The compiled asset is found here by a short name ending in .pb, and below by a source path
    // ending in .proto.
    auto city = bundle->LoadAsset<TextAsset>("city.pb");
    ASSERT_TRUE(city);
    EXPECT_TRUE(bundle->LoadAsset<TextAsset>("proto/common/ids.proto"));

    // One asset carries its imports, so pb.load of it alone is enough.
    corvanta::platform::lua::LuaState state;
    lua_State* L = state.L();
    const std::string bytes = city->Text();
    // The length is passed because compiled descriptors are binary and may hold zero bytes.
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "schema");
    // The result joins port, 5, the road count 2 and 9 into port529, so a field from each imported
    // file takes part.
    auto out = state.DoString(
        "local pb = require 'pb' assert(pb.load(schema)) "
        "local t = pb.decode('game.City', pb.encode('game.City', "
        "{id = {value = 5}, name = 'port', roads = {1, 2}, founded = {seconds = 9}})) "
        "return t.name .. t.id.value .. #t.roads .. t.founded.seconds");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().AsString(), "port529");
}

TEST_F(PackerProtoTest, CompileErrorsNameFileAndLine) {
    Write(src / "proto/bad.proto", "syntax = \"proto3\";\nmessage A {\n  int32 x = ;\n}\n");
    PackResult r = PackWith(R"({"proto": "proto"})");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("bad.proto:3:", 0), 0u) << r.error;
    // Overwriting the same file removes the first fault and leaves just the import that cannot be
    // found.
    Write(src / "proto/bad.proto", "syntax = \"proto3\"; import \"nowhere.proto\";");
    r = PackWith(R"({"proto": "proto"})");
    EXPECT_NE(r.error.find("nowhere.proto"), std::string::npos) << r.error;
    r = PackWith(R"({"proto": "missing"})");
    EXPECT_NE(r.error.find("proto folder not found"), std::string::npos) << r.error;
}

}  // namespace
