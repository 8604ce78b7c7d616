// Meshes, animation clips, animator controllers and particle settings through the packer:
// packed from their files, loaded from the bundle with their references, used by a template.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "packer/Packer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/engine/system/Log.h"
#include "support/TestSupport.h"

using namespace corvanta::pack;
using namespace corvanta::platform::engine;
namespace fs = std::filesystem;

namespace {

// Creates the missing folders first, because ofstream does not. Binary mode keeps the bytes as
// given, which matters for the PNG passed in as a string, and the temporary stream closes at the
// end of the statement, so the file is complete before the packer reads it.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The 4x2 picture is cut into two 2x2 sprites side by side. The wildcard picks up whatever JSON
// lies in fx at the time, so a test adds an asset by writing a file there, with no change to the
// map.
constexpr const char* kMap = R"({"bundles": [
    {"name": "fx", "files": [
        {"path": "fx/flag.png", "settings": {"sprites": [{"name": "flag_a", "rect": [0, 0, 2, 2]},
                                                         {"name": "flag_b", "rect": [2, 0, 2, 2]}]}},
        "fx/*.json"]}]})";

class PackerAnimationKindsTest : public ::testing::Test {
  protected:
    PackerAnimationKindsTest() {
        Log::SetConsole(false);
        RegisterEngineComponents();  // as the packer's command does
        auto png = Image(4, 2, 0xFFFFFFFF).EncodePng();
        Write(src / "fx/flag.png", std::string(png.begin(), png.end()));
        // flag_a shows from 0 s and flag_b from 0.5 s of a one-second loop; the animator steps in
        // the test rely on these times.
        Write(src / "fx/wave.anim.json", R"({"length": 1, "loop": true, "curves": [
            {"property": "sprite", "keys": [{"time": 0, "value": {"asset": "flag_a"}},
                                            {"time": 0.5, "value": {"asset": "flag_b"}}]}]})");
        Write(src / "fx/boat.controller.json",
              R"({"parameters": [{"name": "state", "type": "int"}],
            "states": [{"name": "Wave", "clip": {"asset": "wave"}}]})");
        // The colours come in three forms: a hex string, RGB and RGBA. The alpha of 0.5 in the
        // third is read back in the test.
        Write(src / "fx/hull.mesh.json", R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]],
            "uv": [[0,0],[1,0],[0,1]], "colors": ["#ff0000", [0,1,0], [0,0,1,0.5]], "triangles": [0,1,2]})");
        Write(src / "fx/wake.particles.json", R"({"startSize": [0.1, 0.2], "rateOverTime": 4})");
        // The controller reference gives a type because this template is also called boat in the
        // bundle; hull and wake are names that occur once.
        Write(src / "fx/boat.prefab.json", R"({"name": "Boat", "components": [
            {"type": "MeshFilter", "fields": {"mesh": {"asset": "hull"}}},
            {"type": "MeshRenderer"},
            {"type": "SpriteRenderer"},
            {"type": "Animator", "fields": {"controller": {"asset": "boat", "type": "AnimatorController"}}},
            {"type": "ParticleSystem", "fields": {"settings": {"asset": "wake"}}},
            {"type": "ParticleSystemRenderer"}],
            "children": [{"name": "Sail", "components": [
                {"type": "SpriteRenderer", "fields": {"sprite": {"asset": "flag_b", "type": "Sprite"}}}]}]})");
    }
    // Replaces bundles.json on each call and packs into the same game folder, so one test can try
    // several source trees in turn.
    PackResult PackWith(const std::string& map) {
        Write(src / "bundles.json", map);
        return Pack({src.string(), game.string(), "", {}});
    }
    // Members are initialised in declaration order, so dir has to stand before the two paths built
    // from it.
    corvanta::test::TempDir dir;
    fs::path src = dir.path() / "src";
    fs::path game = dir.path() / "game";
};

}  // namespace

TEST_F(PackerAnimationKindsTest, PackedKindsLoadWithTheirReferencesAndDriveATemplate) {
    PackResult r = PackWith(kMap);
    ASSERT_TRUE(r.ok) << r.error;
    // Locals are destroyed in reverse order, so the engine outlives the bundle and the handles
    // loaded below.
    Engine engine;
    auto bundle = AssetBundle::LoadFromFile((game / "StreamingAssets" / "fx").string());
    ASSERT_TRUE(bundle);
    // Named without their kind's ending, found by kind; the template and the controller share
    // a name.
    for (auto [name, type] : {std::pair{"wave", "AnimationClip"},
                              {"boat", "AnimatorController"},
                              {"boat", "GameObject"},
                              {"hull", "Mesh"},
                              {"wake", "ParticleSettings"}})
        EXPECT_TRUE(bundle->LoadAsset(name, type)) << name;

    // The requested type picks the template and not the controller of the same name.
    auto boat = bundle->LoadAsset<ObjectTemplate>("boat");
    ASSERT_TRUE(boat);
    SceneObject* o = boat->Instantiate();
    ASSERT_TRUE(o);
    auto mesh = o->GetComponent<MeshFilter>()->GetMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangles.size(), 3u);
    EXPECT_FLOAT_EQ(mesh->colors[2].a, 0.5f);
    EXPECT_FLOAT_EQ(o->GetComponent<ParticleSystem>()->RateOverTime(), 4);

    // A sprite named in the template is the renderer's from the start.
    auto* sail = o->GetTransform()->Find("Sail")->Owner()->GetComponent<SpriteRenderer>();
    // Checked before the first Update, so the sprite must come from the template and not from the
    // animation.
    ASSERT_TRUE(sail->GetSprite());
    EXPECT_EQ(sail->GetSprite()->Name(), "flag_b");

    auto* animator = o->GetComponent<Animator>();
    ASSERT_TRUE(animator->Controller());
    // With no Update yet, the animator is already in Wave, the controller's sole state.
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Wave"));
    auto* sprite = o->GetComponent<SpriteRenderer>();
    // Playback reaches 0.1 s, before the second key, so flag_a holds.
    animator->Update(0.1f);
    ASSERT_TRUE(sprite->GetSprite());
    EXPECT_EQ(sprite->GetSprite()->Name(), "flag_a");
    // 0.1 + 0.5 = 0.6 s is past the second key at 0.5 s.
    animator->Update(0.5f);
    EXPECT_EQ(sprite->GetSprite()->Name(), "flag_b");

    // The instances keep working once the bundle has gone without its objects.
    bundle->Unload(false);
    // 1.1 s wraps to 0.1 s in the one-second loop, which brings flag_a back. The swap also needs
    // the clip and its sprites to survive the unload.
    animator->Update(0.5f);
    EXPECT_EQ(sprite->GetSprite()->Name(), "flag_a");
    // The curve drives the sprite of Boat itself, so the child keeps the one its template gave it.
    EXPECT_EQ(sail->GetSprite()->Name(), "flag_b");
}

TEST_F(PackerAnimationKindsTest, AssetsThatCannotLoadStopThePacker) {
    struct Case {
        const char* file;
        const char* text;
        const char* expected;
    };
    // The faults in turn: triangle indices 1 and 2 with a single vertex, an unknown curve
    // property, a clip given as a plain string where the good controller has an asset object, text
    // for a size, and a trailing comma, which is a syntax error reported with its line.
    for (const Case& c : {
             Case{"fx/bad.mesh.json", R"({"vertices": [[0,0,0]], "triangles": [0, 1, 2]})",
                  "fx/bad.mesh.json"},
             Case{"fx/bad.anim.json", R"({"curves": [{"property": "tint", "keys": []}]})",
                  "unknown property \"tint\""},
             Case{"fx/bad.controller.json", R"({"states": [{"name": "A", "clip": "wave"}]})",
                  "states[0].clip"},
             Case{"fx/bad.particles.json", R"({"startSize": "large"})", "startSize"},
             Case{"fx/bad.particles.json", R"({"startSize": 1,})", "fx/bad.particles.json:1"},
         }) {
        Write(src / c.file, c.text);
        PackResult r = PackWith(kMap);
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.file << ": " << r.error;
        // The wildcard would pick up a leftover bad file again, and the next case could fail for
        // the wrong reason.
        fs::remove(src / c.file);
    }
}
