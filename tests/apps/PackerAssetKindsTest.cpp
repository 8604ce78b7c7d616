/*
 * Packs textures, sprites, sounds, materials and templates from small files built in code, then
 * loads them back to see that settings and references survived. The fixture writes the good source
 * files, and PackWith adds a bundle map and runs the packer into a game folder beside the source.
 * One test follows good input through to loading; the other gives the packer one bad entry at a
 * time and checks that the error names the cause.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "packer/Packer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/system/Log.h"
#include "support/TestSupport.h"

using namespace corvanta::pack;
using namespace corvanta::platform::engine;
namespace fs = std::filesystem;

namespace {

// The text overload converts its string and calls this one. The stream is a temporary that closes
// at the end of the statement, so the file is complete before packing starts.
void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}
void Write(const fs::path& path, const std::string& text) {
    Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A mono 16-bit WAV of `frames` silent frames.
std::vector<std::uint8_t> Wav(unsigned frames) {
    std::vector<std::uint8_t> v;
    // Appends the low n bytes of x, lowest first, as WAV fields need: 8000 is 0x1F40, so put(8000,
    // 4) gives 40 1F 00 00.
    auto put = [&](unsigned x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out the first 8 of the 44 header bytes, which gives 36, plus two bytes
    // a frame: 8036 for 4000 frames.
    put(36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    // The format fields must agree with each other: one channel of 2-byte samples at 8000 frames a
    // second makes 16000 bytes a second, in blocks of 2.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(frames * 2, 4);
    v.resize(v.size() + frames * 2, 0);
    return v;
}

class PackerAssetKindsTest : public ::testing::Test {
  protected:
    PackerAssetKindsTest() {
        Log::SetConsole(false);
        Write(src / "art/sheet.png", Image(8, 4, 0xFF0000FF).EncodePng());
        Write(src / "art/icon.png", Image(2, 2, 0x00FF00FF).EncodePng());
        Write(src / "art/beep.wav", Wav(4000));
        // The texture is referred to by the bare name sheet, without folder or ending.
        Write(src / "art/hull.mat.json", R"({"textures":{"_MainTex":{"asset":"sheet"}}})");
        Write(src / "art/ship.prefab.json", R"({"name":"Ship","children":[{"name":"Mast"}]})");
    }
    PackResult PackWith(const std::string& map) {
        Write(src / "bundles.json", map);
        return Pack({src.string(), game.string(), "", {}});
    }
    corvanta::test::TempDir dir;
    fs::path src = dir.path() / "src";
    fs::path game = dir.path() / "game";
};

}  // namespace

TEST_F(PackerAssetKindsTest, PackedKindsLoadWithTheirSettings) {
    PackResult r = PackWith(R"({"bundles": [{"name": "art", "files": [
        {"path": "art/sheet.png", "settings": {"filter": "point",
            "sprites": [{"name": "left", "rect": [0, 0, 4, 4]}, {"name": "right", "rect": [4, 0, 4, 4]}]}},
        {"path": "art/icon.png", "type": "Sprite"},
        "art/*.wav", "art/*.json"]}]})");
    ASSERT_TRUE(r.ok) << r.error;
    Engine engine;
    auto bundle = AssetBundle::LoadFromFile((game / "StreamingAssets" / "art").string());
    ASSERT_TRUE(bundle);
    std::vector<std::string> sprites;
    for (auto& s : bundle->LoadAllAssets("Sprite")) sprites.push_back(s->Name());
    // The order is that of the map: the two sprites cut from the sheet, then the icon, which its
    // type turns into a sprite under its own name.
    EXPECT_EQ(sprites, (std::vector<std::string>{"left", "right", "icon"}));
    auto sheet = bundle->LoadAsset<Texture2D>("sheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->GetFilterMode(), FilterMode::Point);
    auto beep = bundle->LoadAsset<AudioClip>("beep");
    ASSERT_TRUE(beep);
    // 4000 frames at 8000 a second last 0.5 s.
    EXPECT_FLOAT_EQ(beep->Length(), 0.5f);
    auto hull = bundle->LoadAsset<Material>("hull");
    ASSERT_TRUE(hull);
    // Compares the handles, so the material must hold the very texture already loaded as sheet.
    EXPECT_EQ(hull->MainTexture(), sheet);
    auto ship = bundle->LoadAsset<ObjectTemplate>("ship");
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->Instantiate()->GetTransform()->ChildCount(), 1);
    bundle->Unload(true);
}

TEST_F(PackerAssetKindsTest, AssetsThatCannotLoadStopThePacker) {
    // The map of each case lists a single entry, so these bad files affect just the cases that
    // name them.
    Write(src / "art/fake.png", "not a picture");
    Write(src / "art/bad.prefab.json", "[1, 2]");
    // Here file is a piece of JSON for the map's files list, either a quoted path or an object
    // with settings or a type.
    struct Case {
        const char* file;
        const char* expected;
    };
    // In the second case the rect starts at x 6 and is 4 wide, so it reaches 10 in a sheet 8 wide.
    // The bad prefab is valid JSON but an array, so it is refused for its shape and not its
    // syntax.
    for (const Case& c :
         {Case{R"({"path": "art/sheet.png", "settings": {"wrap": "around"}})", "unknown wrap mode"},
          Case{R"({"path": "art/sheet.png", "settings": {"sprites":
                                   [{"name": "x", "rect": [6, 0, 4, 4]}]}})",
               "sprite x: the rect does not lie inside"},
          Case{R"("art/fake.png")", "art/fake.png (Texture2D, bundle art)"},
          Case{R"({"path": "art/sheet.png", "type": "AudioClip"})", "not a playable audio file"},
          Case{R"("art/bad.prefab.json")", "not a JSON object"}}) {
        // The text after the entry closes the files list, the bundle, the bundle list and the map.
        PackResult r =
            PackWith(std::string(R"({"bundles": [{"name": "art", "files": [)") + c.file + "]}]}");
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.file << ": " << r.error;
    }
}
