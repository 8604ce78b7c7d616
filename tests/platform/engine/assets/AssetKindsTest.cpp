/*
 * Builds asset files in memory or on disk, loads them through bundles, the WAV decoder or the
 * resource folder, and checks the objects that come out. Bundle tests fill an AssetBundleWriter
 * and hand it to the fixture's Open, which writes it into a temporary directory and loads it back;
 * the assets are then requested by name and type. AssetHolder is the component that templates fill
 * with references, so its handles show which of them were resolved. Failures show up as a null
 * result, an error text or an entry in the fixture's log.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AssetBundleWriter.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/assets/Resources.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Mesh.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Application.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

using namespace corvanta::platform::engine;
using corvanta::test::EngineTest;
using json = nlohmann::json;

namespace {

// Holds references of every kind a template can carry.
class AssetHolder : public Behaviour {
    CORVANTA_COMPONENT(AssetHolder, Behaviour)
  public:
    // A handle does not keep its target alive, so the tests ask Alive() before following one.
    Handle<Texture2D> texture;
    Handle<Sprite> sprite;
    Handle<Material> material;
    Handle<SceneObject> child;
    // Recorded during OnCreate instead of being read later, so it tells whether the fields were
    // already filled in when the component was created.
    bool sawTexture = false;
    void OnCreate() override { sawTexture = texture.Alive(); }
    // These strings are the keys a template uses under "fields" in its JSON. Renaming one here
    // means renaming it in the prefabs written by the tests below.
    static void DeclareFields(FieldList<AssetHolder>& f) {
        f.Add("texture", &AssetHolder::texture)
            .Add("sprite", &AssetHolder::sprite)
            .Add("material", &AssetHolder::material)
            .Add("child", &AssetHolder::child);
    }
};

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// A 4x2 picture whose top row is red and bottom row blue, the bottom-right texel green.
std::vector<std::uint8_t> TestPng() {
    // Pixels are packed as red, green, blue, alpha, so this fill is opaque red. Image rows count
    // down from the top while a loaded texture counts up from the bottom, so y = 1 here is read
    // back as y = 0.
    Image img(4, 2, 0xFF0000FF);
    for (int x = 0; x < 4; ++x) img.SetPixel(x, 1, 0x0000FFFF);
    img.SetPixel(3, 1, 0x00FF00FF);
    return img.EncodePng();
}

// Low byte first, as RIFF files store their numbers: 22050 is 0x5622 and goes in as 0x22, 0x56.
void Put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
// The low half goes in before the high half, which keeps the whole value little-endian.
void Put32(std::vector<std::uint8_t>& v, unsigned x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// A WAV file with the given format and raw sample bytes.
std::vector<std::uint8_t> Wav(unsigned format, unsigned channels, unsigned rate, unsigned bits,
                              const std::vector<std::uint8_t>& samples) {
    std::vector<std::uint8_t> v;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    Put32(v, static_cast<unsigned>(36 + samples.size()));
    tag("WAVE");
    tag("LIST");  // an unrelated chunk before the format, odd-sized (padded)
    Put32(v, 3);
    // Three bytes are declared but four are written, because RIFF chunks start on even offsets. A
    // reader that advanced by the declared size alone would look for the format chunk one byte too
    // early.
    v.insert(v.end(), {'a', 'b', 'c', 0});
    tag("fmt ");
    Put32(v, 16);
    Put16(v, format);
    Put16(v, channels);
    Put32(v, rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 22050 Hz gives 88200 and 4.
    Put32(v, rate * channels * bits / 8);
    Put16(v, channels * bits / 8);
    Put16(v, bits);
    tag("data");
    // The declared size matches the bytes supplied, so the five-byte stereo case below tests an
    // incomplete last frame and not a wrong length.
    Put32(v, static_cast<unsigned>(samples.size()));
    v.insert(v.end(), samples.begin(), samples.end());
    return v;
}

class AssetKindsTest : public EngineTest {
  protected:
    // Templates name their components by string, so the type has to be registered before a bundle
    // holding such a template is loaded. The fixture is constructed anew for each test, so this
    // runs repeatedly in one process.
    AssetKindsTest() { ComponentRegistry::Register<AssetHolder>(); }
    // Writes the bundle and loads it back, so each test covers the file format too. The writer is
    // left unchanged and can be opened again, as the template test does. Checks use EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<AssetBundle> Open(const AssetBundleWriter& writer) {
        // The counter gives each call its own file (b0, b1, ...), so a second bundle does not
        // overwrite one that is still open.
        std::string path = dir.str() + "/b" + std::to_string(counter++), error;
        EXPECT_TRUE(writer.Write(path, error)) << error;
        auto bundle = AssetBundle::LoadFromFile(path, &error);
        EXPECT_TRUE(bundle) << error;
        return bundle;
    }
    corvanta::test::TempDir dir;
    int counter = 0;
};

}  // namespace

TEST_F(AssetKindsTest, TexturesDecodeWithTheirSettingsAndBottomLeftOrigin) {
    AssetBundleWriter w("art/tiles");
    w.Add("tiles", "Texture2D", TestPng(), "art/tiles.png",
          {{"filter", "point"}, {"wrap", "clamp"}});
    w.Add("plain", "Texture2D", TestPng(), "art/plain.png");
    // Two ways to fail: bytes that are no picture, and a good picture with a setting value that is
    // not known. Both make the load return null instead of falling back to defaults.
    w.Add("broken", "Texture2D", Bytes("not a picture"), "art/broken.png");
    w.Add("typo", "Texture2D", TestPng(), "art/typo.png", {{"filter", "blurry"}});
    auto bundle = Open(w);
    auto t = bundle->LoadAsset<Texture2D>("tiles");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Width(), 4);
    EXPECT_EQ(t->Height(), 2);
    EXPECT_EQ(t->GetFilterMode(), FilterMode::Point);
    EXPECT_EQ(t->GetWrapMode(), TextureWrapMode::Clamp);
    EXPECT_EQ(Color32(t->GetPixel(0, 0)).b, 255);  // bottom row blue
    EXPECT_EQ(Color32(t->GetPixel(3, 0)).g, 255);  // bottom-right green
    EXPECT_EQ(Color32(t->GetPixel(0, 1)).r, 255);  // top row red
    // Clamping limits x = 9 to 3 and y = 5 to 1 before the texel is read.
    EXPECT_EQ(Color32(t->GetPixel(9, 5)).r, 255);  // clamped to the top-right texel
    // This texel was red with a green value of 0, so reading 255 back shows that the write took
    // effect.
    t->SetPixel(1, 1, Color::White());
    EXPECT_EQ(t->GetPixel32(1, 1).g, 255);
    // The clamp mode applies to reads only; a write outside the picture does not land on the edge
    // texel.
    t->SetPixel(10, 10, Color::White());  // ignored
    auto plain = bundle->LoadAsset<Texture2D>("plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetWrapMode(), TextureWrapMode::Repeat);
    EXPECT_EQ(Color32(plain->GetPixel(4, 0)).b, 255);  // wraps around to x = 0
    EXPECT_EQ(bundle->LoadAsset("broken"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("typo"), nullptr);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "unknown filter mode"));
}

TEST_F(AssetKindsTest, SpritesAreSubAssetsOfTheirTexture) {
    AssetBundleWriter w("ui/icons");
    // "sprite": true asks for one sprite covering the whole picture, and "sprites" cuts further
    // ones out of it. The rect of "outside" starts at x = 3 and is 2 wide, so it ends at 5 in a
    // picture only 4 wide.
    json sheet = {{"sprite", true},
                  {"sprites",
                   {{{"name", "left"}, {"rect", {0, 0, 2, 2}}, {"pivot", {0, 0}}},
                    {{"name", "right"}, {"rect", {2, 0, 2, 2}}, {"pixelsPerUnit", 2}},
                    {{"name", "outside"}, {"rect", {3, 0, 2, 2}}}}}};
    w.Add("sheet", "Texture2D", TestPng(), "ui/sheet.png", sheet);
    // Here the asset itself is of type Sprite, and "sprite" carries settings instead of a plain
    // true.
    w.Add("badge", "Sprite", TestPng(), "ui/badge.png", {{"sprite", {{"pivot", {0.5, 0}}}}});
    w.AddText("readme", "not a sprite");
    auto bundle = Open(w);

    auto all = bundle->LoadAllAssets("Sprite");
    std::vector<std::string> names;
    for (auto& a : all) names.push_back(a->Name());
    // The order is fixed: bundle order first, and within a texture the whole-picture sprite before
    // its cut-outs. The bad rect drops only its own sprite, and the text asset is passed over.
    EXPECT_EQ(names, (std::vector<std::string>{"sheet", "left", "right", "badge"}));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "sprite outside: the rect does not lie inside"));

    // The texture keeps its name; asking for the sprite of that name gives the whole picture.
    EXPECT_TRUE(bundle->LoadAsset<Texture2D>("sheet"));
    auto whole = bundle->LoadAsset<Sprite>("sheet");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetRect().width, 4);
    auto right = bundle->LoadAsset<Sprite>("right");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->GetTexture(), bundle->LoadAsset<Texture2D>("sheet"));
    // The rect is 2 pixels wide at 2 pixels per unit, which makes 1 unit. It starts at pixel 2 of
    // 4, so its u begins at 0.5.
    EXPECT_FLOAT_EQ(right->Size().x, 1.0f);
    EXPECT_FLOAT_EQ(right->UvRect().x, 0.5f);
    // Sprite pixels count from the rect's own corner: x = 1 here is x = 3 in the texture, the
    // green texel.
    EXPECT_EQ(Color32(right->GetPixel(1, 0)).g, 255);
    // A sub-asset is found by its name only under its own type.
    EXPECT_EQ(bundle->LoadAsset("left", "Texture2D"), nullptr);

    auto badge = bundle->LoadAsset<Sprite>("badge");
    ASSERT_TRUE(badge);
    EXPECT_FLOAT_EQ(badge->Pivot().y, 0.0f);
    // Only "sheet" counts as a texture; "badge" is also made from a PNG but is listed as a sprite.
    EXPECT_EQ(bundle->LoadAllAssets("Texture2D").size(), 1u);

    // Unloading with the objects destroys sub-assets as well.
    bundle->Unload(true);
    EXPECT_TRUE(right->IsDestroyed());
}

TEST_F(AssetKindsTest, WavFilesDecodeToFloatSamples) {
    // Format 1 is integer PCM and 3 is IEEE float. Integers are little-endian and divided by half
    // their range: bytes 00 40 make 16384, and 16384 / 32768 = 0.5. 8-bit samples are unsigned
    // around 128, so 0 gives -1 and 255 gives 127 / 128.
    struct Case {
        const char* what;
        unsigned format, channels, bits;
        std::vector<std::uint8_t> data;
        std::vector<float> expected;
    };
    float f = 0.25f;
    std::uint8_t fb[4];
    std::memcpy(fb, &f, 4);
    const Case cases[] = {
        {"8-bit mono", 1, 1, 8, {0, 128, 255}, {-1.0f, 0.0f, 127 / 128.0f}},
        {"16-bit stereo", 1, 2, 16, {0x00, 0x40, 0x00, 0xC0}, {0.5f, -0.5f}},
        {"24-bit mono", 1, 1, 24, {0x00, 0x00, 0x40}, {0.5f}},
        {"32-bit mono", 1, 1, 32, {0x00, 0x00, 0x00, 0xC0}, {-0.5f}},
        {"float mono", 3, 1, 32, {fb[0], fb[1], fb[2], fb[3]}, {0.25f}},
        // A data chunk cut short keeps the whole frames it has.
        {"truncated stereo", 1, 2, 16, {0x00, 0x40, 0x00, 0xC0, 0x00}, {0.5f, -0.5f}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto wav = Wav(c.format, c.channels, 22050, c.bits, c.data);
        auto clip = AudioClip::FromWav("beep", wav, &error);
        ASSERT_TRUE(clip) << c.what << ": " << error;
        EXPECT_EQ(clip->Channels(), static_cast<int>(c.channels)) << c.what;
        EXPECT_EQ(clip->Frequency(), 22050) << c.what;
        ASSERT_EQ(clip->Data().size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(clip->Data()[i], c.expected[i], 1e-6) << c.what << " sample " << i;
        // Samples() counts frames, not single values, so a stereo clip is not reported as twice as
        // long.
        EXPECT_FLOAT_EQ(clip->Length(), clip->Samples() / 22050.0f) << c.what;
    }
    // 16000 bytes of 16-bit mono are 8000 samples, one second at 8000 Hz.
    auto good = Wav(1, 1, 8000, 16, std::vector<std::uint8_t>(16000, 0));
    auto clip = AudioClip::FromWav("second", good);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 8000);
    EXPECT_FLOAT_EQ(clip->Length(), 1.0f);
    std::vector<float> part(10);
    // The size of the vector sets how much is read. From 7990, ten samples end exactly at 8000 and
    // fit; from 7995 they would end at 8005, and the read is refused.
    EXPECT_TRUE(clip->GetData(part, 7990));
    EXPECT_FALSE(clip->GetData(part, 7995));

    std::vector<std::vector<std::uint8_t>> bad = {
        Bytes("RIFF"), Bytes("RIFF\x10\0\0\0WAVEfmt "), Wav(2, 1, 8000, 4, {1, 2}),
        Wav(1, 0, 8000, 16, {1, 2}), Wav(1, 1, 0, 16, {1, 2})};
    // The RIFF header takes 12 bytes, the LIST chunk 12 and the format chunk 24, so the data chunk
    // would start at byte 48. Forty bytes end inside the format chunk.
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 40));  // no data chunk
    for (const auto& b : bad) {
        std::string error;
        EXPECT_EQ(AudioClip::FromWav("bad", b, &error), nullptr);
        // Every kind of damage gives the same leading phrase, so a caller can rely on it whatever
        // the cause.
        EXPECT_NE(error.find("not a playable WAV file"), std::string::npos);
    }
}

TEST_F(AssetKindsTest, MaterialsCarryPropertiesAndCopyFromATemplate) {
    AssetBundleWriter w("fx/mats");
    w.Add("tiles", "Texture2D", TestPng(), "fx/tiles.png");
    // One entry of each property kind, with a colour in both its hex and its list form. "_Mask"
    // names an asset the bundle does not have, which must not stop the rest from loading.
    json mat = {{"shader", "Sprites/Default"},
                {"renderQueue", 3100},
                {"keywords", {"GLOW"}},
                {"floats", {{"_Speed", 2.5}}},
                {"colors", {{"_Color", "#FF000080"}, {"_Tint", {0, 1, 0}}}},
                {"vectors", {{"_Offset", {1, 2}}}},
                {"textures", {{"_MainTex", {{"asset", "tiles"}}}, {"_Mask", {{"asset", "nope"}}}}}};
    w.Add("glow", "Material", Bytes(mat.dump()), "fx/glow.mat.json");
    // These two differ in outcome: an unknown shader is replaced by the default one, while a value
    // of the wrong type makes the whole material fail to load.
    w.Add("odd", "Material", Bytes(R"({"shader":"Missing/Shader"})"), "fx/odd.mat.json");
    w.Add("bad", "Material", Bytes(R"({"floats":{"_X":"one"}})"), "fx/bad.mat.json");
    auto bundle = Open(w);

    auto m = bundle->LoadAsset<Material>("glow");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetShader()->Name(), "Sprites/Default");
    EXPECT_EQ(m->RenderQueue(), 3100);
    EXPECT_TRUE(m->IsKeywordEnabled("GLOW"));
    EXPECT_FLOAT_EQ(m->GetFloat("_Speed"), 2.5f);
    // The last hex pair of the colour is alpha, 0x80 = 128. This also shows that the main colour
    // is the "_Color" property.
    EXPECT_NEAR(m->GetMainColor().a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(m->GetColor("_Tint").g, 1.0f);
    EXPECT_FLOAT_EQ(m->GetVector("_Offset").y, 2.0f);
    EXPECT_EQ(m->MainTexture(), bundle->LoadAsset<Texture2D>("tiles"));
    // The property stays declared even though its texture could not be found, so HasProperty alone
    // does not promise a texture.
    EXPECT_EQ(m->GetTexture("_Mask"), nullptr);
    EXPECT_TRUE(m->HasProperty("_Mask"));
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "texture _Mask"));

    // The shader really computes: main texture (red on top) times the red colour.
    Color shaded = m->GetShader()->Shade(*m, {Vector2(0.1f, 0.8f), Color::White()});
    // The bound on red is loose because filtering may blend in the blue row below. Blue is still
    // exactly 0, since the red colour multiplies it by 0.
    EXPECT_GT(shaded.r, 0.4f);
    EXPECT_FLOAT_EQ(shaded.b, 0.0f);
    EXPECT_NEAR(shaded.a, 128 / 255.0f, 1e-3);

    Material copy(*m);
    EXPECT_EQ(copy.GetShader(), m->GetShader());
    EXPECT_EQ(copy.MainTexture(), m->MainTexture());
    EXPECT_EQ(copy.ShaderKeywords(), m->ShaderKeywords());
    copy.SetFloat("_Speed", 1);
    EXPECT_FLOAT_EQ(m->GetFloat("_Speed"), 2.5f);  // a copy, not a view

    // Copying properties takes the values but leaves the target's shader and render queue alone,
    // so 3100 does not carry over. The copy constructor above takes the shader as well.
    Material fresh(Shader::Find("Standard"));
    fresh.CopyPropertiesFromMaterial(*m);
    EXPECT_EQ(fresh.GetShader()->Name(), "Standard");
    EXPECT_EQ(fresh.RenderQueue(), Shader::kGeometryQueue);
    EXPECT_FLOAT_EQ(fresh.GetFloat("_Speed"), 2.5f);

    auto odd = bundle->LoadAsset<Material>("odd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->GetShader()->Name(), Shader::kDefaultName);
    EXPECT_EQ(bundle->LoadAsset("bad"), nullptr);
}

TEST_F(AssetKindsTest, TemplatesInstantiateWithInnerAndAssetReferences) {
    AssetBundleWriter common("ui/common");
    common.Add("atlas", "Texture2D", TestPng(), "ui/common/atlas.png",
               {{"sprites", {{{"name", "star"}, {"rect", {0, 0, 1, 1}}}}}});
    // Opened before the ship bundle is used, because the ship refers to a sprite in here and a
    // reference can only reach a bundle that is loaded.
    auto dependency = Open(common);

    AssetBundleWriter w("ui/ship");
    w.Add("hull", "Texture2D", TestPng(), "ui/ship/hull.png");
    w.Add("paint", "Material", Bytes(R"({"textures":{"_MainTex":{"asset":"hull"}}})"),
          "ui/ship/paint.mat.json");
    // "asset" points at an asset, with a bundle path in front when it lives in another bundle.
    // "ref" points at an object inside the same template and is matched by "id", here "mast", not
    // by the name "Mast".
    json prefab = {{"name", "Ship"},
                   {"components",
                    {{{"type", "AssetHolder"},
                      {"fields",
                       {{"texture", {{"asset", "hull"}}},
                        {"sprite", {{"asset", "ui/common/star"}, {"type", "Sprite"}}},
                        {"material", {{"asset", "paint"}}},
                        {"child", {{"ref", "mast"}}}}}}}},
                   {"children", {{{"name", "Mast"}, {"id", "mast"}, {"position", {0, 2, 0}}}}}};
    w.Add("ship", "GameObject", Bytes(prefab.dump()), "ui/ship/ship.prefab.json");
    w.Add("lost", "GameObject", Bytes(R"({"name":"Lost","components":[{"type":"AssetHolder",
        "fields":{"texture":{"asset":"ui/missing/thing"}}}]})"),
          "ui/ship/lost.prefab.json");
    w.Add("notjson", "GameObject", Bytes("{"), "ui/ship/notjson.prefab.json");
    auto bundle = Open(w);

    auto t = bundle->LoadAsset<ObjectTemplate>("ship");
    ASSERT_TRUE(t);
    // Hull, star and paint are counted; the inner reference to the mast is not an asset.
    EXPECT_EQ(t->ReferenceCount(), 3u);
    SceneObject* a = t->Instantiate();
    // The free function and the member function must give equivalent instances, so both go through
    // the checks below.
    SceneObject* b = Instantiate(*t);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Name(), "Ship(Clone)");
    for (SceneObject* o : {a, b}) {
        auto* holder = o->GetComponent<AssetHolder>();
        ASSERT_TRUE(holder);
        // The fields are filled before OnCreate runs, so a component may use its references there.
        EXPECT_TRUE(holder->sawTexture);
        EXPECT_EQ(holder->texture.Get(), bundle->LoadAsset<Texture2D>("hull").get());
        ASSERT_TRUE(holder->sprite.Alive());
        EXPECT_EQ(holder->sprite->Name(), "star");
        // The sprite resolves to the other bundle's own texture object, not to a second copy.
        EXPECT_EQ(holder->sprite->GetTexture(), dependency->LoadAsset<Texture2D>("atlas"));
        ASSERT_TRUE(holder->material.Alive());
        EXPECT_EQ(holder->material->MainTexture(), bundle->LoadAsset<Texture2D>("hull"));
        // The inner reference points at this instance's own child.
        ASSERT_TRUE(holder->child.Alive());
        EXPECT_EQ(holder->child->GetTransform()->Parent(), o->GetTransform());
    }
    // Without a separate mapping for each instance, both holders could end up pointing at one
    // mast.
    EXPECT_NE(a->GetComponent<AssetHolder>()->child.Get(),
              b->GetComponent<AssetHolder>()->child.Get());

    // The template holds what it refers to, so instances keep them after the bundle is closed.
    bundle->Unload(false);
    dependency->Unload(false);
    SceneObject* c = t->Instantiate();
    EXPECT_TRUE(c->GetComponent<AssetHolder>()->sprite.Alive());

    // Unknown references are logged and left empty; malformed templates do not load.
    auto reopened = Open(w);
    auto lost = reopened->LoadAsset<ObjectTemplate>("lost");
    ASSERT_TRUE(lost);
    // Checked before anything is instantiated: references are resolved when the template loads.
    // The part before the last slash, "ui/missing", is taken as the bundle.
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "bundle ui/missing, which is not loaded"));
    EXPECT_FALSE(lost->Instantiate()->GetComponent<AssetHolder>()->texture.Alive());
    EXPECT_EQ(reopened->LoadAsset("notjson"), nullptr);
}

// Loading "a" needs material "b", whose texture refers back to "a". The loop has to be noticed
// while "a" is still loading, or the two would load each other without end. The outer template
// still loads.
TEST_F(AssetKindsTest, CircularReferencesEndWithAnError) {
    AssetBundleWriter w("loop");
    w.Add("a", "GameObject",
          Bytes(R"({"components":[{"type":"AssetHolder","fields":{"material":{"asset":"b"}}}]})"));
    w.Add("b", "Material", Bytes(R"({"textures":{"_MainTex":{"asset":"a"}}})"));
    auto bundle = Open(w);
    EXPECT_TRUE(bundle->LoadAsset("a"));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "refers to itself"));
}

TEST_F(AssetKindsTest, BuiltInResourcesLoadByPathWithoutExtension) {
    namespace fs = std::filesystem;
    Application::SetDataPath(dir.str());
    fs::path res = dir.path() / "Resources";
    fs::create_directories(res / "Art" / "Ships");
    // Each stream is a temporary, so it is flushed and closed at the end of its statement and the
    // file is complete before it is loaded.
    std::ofstream(res / "GoogleLanguageMap.txt") << "en=English";
    {
        auto png = TestPng();
        std::ofstream(res / "Art" / "Ships" / "hull.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    }
    // Settings sit beside the picture in a file with its full name plus ".settings.json". The
    // picture and hull.mat.json both answer to "Art/Ships/hull", which is why references to it
    // give a type.
    std::ofstream(res / "Art" / "Ships" / "hull.png.settings.json") << R"({"filter":"point"})";
    std::ofstream(res / "Art" / "Ships" / "hull.mat.json")
        << R"({"textures":{"_MainTex":{"asset":"Art/Ships/hull","type":"Texture2D"}}})";
    std::ofstream(res / "Art" / "Ships" / "boat.prefab.json")
        << R"({"name":"Boat","components":[{"type":"AssetHolder","fields":{
              "texture":{"asset":"art/ships/hull","type":"Texture2D"}}}]})";
    std::ofstream(dir.path() / "secret.txt") << "outside";
    // A clip and the controller that plays it share a name; references name the kind.
    std::ofstream(res / "Art" / "Ships" / "sail.anim.json")
        << R"({"curves":[{"property":"sprite","keys":[{"value":{"asset":"art/ships/hull"}}]}]})";
    std::ofstream(res / "Art" / "Ships" / "sail.controller.json")
        << R"({"states":[{"name":"Up","clip":{"asset":"Art/Ships/sail"}}]})";

    auto text = Resources::Load<TextAsset>("GoogleLanguageMap");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "en=English");
    EXPECT_EQ(Resources::Load("googlelanguagemap"), text);  // any case, same object

    auto texture = Resources::Load<Texture2D>("Art/Ships/hull");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetFilterMode(), FilterMode::Point);
    auto material = Resources::Load<Material>("Art/Ships/hull");
    ASSERT_TRUE(material);
    EXPECT_EQ(material->MainTexture(), texture);
    EXPECT_TRUE(Resources::Load<Sprite>("art/ships/hull"));
    auto boat = Resources::Load<ObjectTemplate>("Art/Ships/boat");
    ASSERT_TRUE(boat);
    EXPECT_EQ(boat->Instantiate()->GetComponent<AssetHolder>()->texture.Get(), texture.get());
    // No such file was written: "Standard", like the mesh "Cube" below, is built in and comes back
    // as the shared object.
    EXPECT_EQ(Resources::Load<Shader>("Standard"), Shader::Default());
    auto controller = Resources::Load<AnimatorController>("Art/Ships/sail");
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->AnimationClips().size(), 1u);
    EXPECT_EQ(controller->AnimationClips()[0], Resources::Load<AnimationClip>("Art/Ships/sail"));
    EXPECT_EQ(controller->AnimationClips()[0]->Curves()[0].keys[0].sprite,
              Resources::Load<Sprite>("art/ships/hull"));
    EXPECT_EQ(Resources::Load<Mesh>("Cube"), Mesh::Cube());

    // Paths that climb out of Resources find nothing, even though secret.txt exists there. A path
    // that includes the extension does not match either.
    for (const char* path :
         {"../secret", "Art/../../secret", "", "Art/Ships/missing", "Art/Ships/hull.png"})
        EXPECT_EQ(Resources::Load(path), nullptr) << path;
    EXPECT_EQ(Resources::Load("GoogleLanguageMap", "Texture2D"), nullptr);

    // Dropping the unused ones forgets them; the next load builds a new object.
    Handle<TextAsset> watch(text);
    // This drops the last owning pointer. While the test still held it, the asset would count as
    // used and the handle could not go empty.
    text.reset();
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(watch.Weak().lock());

    // Loaded resources belong to the engine: the next engine reads the file again.
    auto held = Resources::Load<TextAsset>("GoogleLanguageMap");
    // The old engine is destroyed before the new one is built; assigning directly would let the
    // two overlap. Because "held" keeps the old object's memory in use, the new object cannot get
    // the same address and pass for it.
    engine.reset();
    engine = std::make_unique<Engine>();
    auto again = Resources::Load<TextAsset>("GoogleLanguageMap");
    ASSERT_TRUE(again);
    EXPECT_NE(again, held);
    // The data path points into this test's temporary directory, which goes away with the fixture.
    Application::Reset();
}
