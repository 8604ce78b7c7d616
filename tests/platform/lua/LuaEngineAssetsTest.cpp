// Asset and button types as scripts use them: templates, textures, sprites, shaders, materials,
// audio clips, the manifest, and Lua listeners on buttons.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/assets/AssetBundleManifest.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/lua/PlatformLua.h"
#include "platform/ui/Button.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua::test {
namespace {

using namespace corvanta::platform::engine;
using corvanta::platform::ui::Button;

// Templates in these tests refer to no other assets.
class NoAssets : public AssetSource {
  public:
    // Each lookup fails with a message and a null result, so a template that did name an asset
    // could not resolve it here.
    std::shared_ptr<Asset> ResolveReference(const nlohmann::json&, std::string& error) override {
        error = "no assets here";
        return nullptr;
    }
};

// A started state with the engine types.
std::unique_ptr<LuaState> StartedState(LuaFileLoader& loader) {
    // The loader is attached before Start, and the engine types are registered on the started
    // state. Callers declare the loader ahead of the state they receive, so the state is destroyed
    // first.
    auto state = std::make_unique<LuaState>();
    loader.SetSupportFolder((corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
    loader.Attach(*state);
    state->Start();
    RegisterPlatformLua(*state);
    // The scripts below rely on these two globals as short names for the module and its Object
    // class.
    state->DoString("C, O = Corvanta, Corvanta.Object", "setup");
    return state;
}

// Fixture that gives each test a fresh started state beside the engine set up by its base class.
// Tests build assets in C++, publish them as globals, and then check both what scripts read and
// what their changes did to the C++ objects.
class LuaEngineAssetsTest : public corvanta::test::EngineTest {
  protected:
    LuaValue Eval(const std::string& code) {
        auto r = state->DoString(code, "test");
        // A script that returns nothing yields a default value, because front() on an empty result
        // list would be undefined.
        return r.empty() ? LuaValue() : r.front();
    }
    // Runs code that is expected to raise and returns the message. Success gives an empty string,
    // so a search for the expected text finds nothing and the check fails.
    std::string ErrorOf(const std::string& code) {
        try {
            state->DoString(code, "test");
        } catch (const LuaException& e) {
            return e.Message();
        }
        return {};
    }

    // Must stay above the state: members are built in declaration order, and the state's
    // initializer already uses the loader. Destruction runs the other way, so the loader also
    // outlives the state.
    LuaFileLoader loader;
    std::unique_ptr<LuaState> state = StartedState(loader);
};

TEST_F(LuaEngineAssetsTest, TexturePixelsAndSettingsFromLua) {
    // Texel (0, 0) is the bottom-left corner.
    auto texture = std::make_shared<Texture2D>(3, 2, Color(0, 0, 1, 1));
    texture->SetName("tiles");
    texture->SetPixel(0, 0, Color(1, 0, 0, 1));
    texture->SetPixel(2, 1, Color(0, 1, 0, 1));
    state->SetGlobal("tex", texture);
    // hex prints the channels as digits: red is 1001, green 0101, blue 0011. On a texture 3 wide,
    // x = 3 repeats to x = 0 and reads red. Once the wrap mode is Clamp, x = 5 stops at x = 2,
    // which is still blue in the bottom row.
    EXPECT_EQ(Eval(R"(
        local function hex(c) return string.format("%d%d%d%d", c.r, c.g, c.b, c.a) end
        local t = {require("native.runtime").typename(tex), tex.name, tex.width .. "x" ..
            tex.height, hex(tex:GetPixel(0, 0)), hex(tex:GetPixel(2, 1)), hex(tex:GetPixel(1, 0)),
            -- outside: wrapped by the wrap mode (Repeat)
            hex(tex:GetPixel(3, 0))}
        tex:SetPixel(1, 1, Color.New(1, 1, 1, 1))
        tex:SetPixel(9, 9, Color.New(1, 1, 1, 1))  -- ignored
        tex:Apply()
        tex.filterMode = C.FilterMode.Point
        tex.wrapMode = C.TextureWrapMode.Clamp
        t[#t + 1] = hex(tex:GetPixel(5, 0))
        png = tex:EncodeToPNG()
        return table.concat(t, " ")
    )")
                  .AsString(),
              "Texture2D tiles 3x2 1001 0101 0011 1001 0011");
    EXPECT_EQ(texture->GetFilterMode(), FilterMode::Point);
    EXPECT_EQ(texture->GetWrapMode(), TextureWrapMode::Clamp);
    // Decoding the script's PNG shows that the pixel written from Lua was encoded and that the
    // rows kept their order. With rows flipped, (0, 0) would read a blue texel, whose red is 0.
    auto decoded = Texture2D::Decode("png", state->GetGlobal<std::vector<std::uint8_t>>("png"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetPixel32(1, 1).r, 255);
    EXPECT_EQ(decoded->GetPixel32(2, 1).g, 255);
    EXPECT_EQ(decoded->GetPixel32(0, 0).r, 255);

    // A bare number outside the enum is refused with a message naming the enum type. The last
    // check in this test confirms that the failed assignment left the filter mode at Point.
    EXPECT_NE(ErrorOf("tex.filterMode = 3").find("Corvanta.FilterMode"), std::string::npos);
    EXPECT_NE(ErrorOf("C.Texture2D.New(-1, 4)").find("bad size"), std::string::npos);
    // Both sides are positive here, so this covers the upper size limit, where the call before it
    // covers negative sizes.
    EXPECT_NE(ErrorOf("C.Texture2D.New(20000, 20000)").find("bad size"), std::string::npos);
    EXPECT_NE(ErrorOf("tex.width = 4").find("read-only"), std::string::npos);
    EXPECT_EQ(texture->GetFilterMode(), FilterMode::Point);
}

TEST_F(LuaEngineAssetsTest, ScriptCopiesAndChangesAMaterial) {
    auto shader = Shader::Find("Sprites/Default");
    auto source = std::make_shared<Material>(shader);
    source->SetName("hull");
    source->SetFloat("_Glossiness", 0.5f);
    source->SetColor("_Color", Color(0, 1, 0, 1));
    source->EnableKeyword("FOG");
    state->SetGlobal("source", source);
    // The material is copied, then changed: glossiness becomes 0.5 * 3 = 1.5, FOG goes off and
    // GLOW comes on. The texture is a local of this chunk, so afterwards the material's reference
    // has to keep it alive. Looking up an unknown shader gives the "Hidden/Error" shader instead
    // of nil, which is why its name can be read.
    Eval(R"(
        mat = C.Material.New(source)
        local t = C.Texture2D.New(2, 2, Color.New(1, 0, 0, 1))
        t.name = "red"
        mat.mainTexture = t
        mat:SetFloat("_Glossiness", mat:GetFloat("_Glossiness") * 3)
        mat:SetColor("_Tint", Color.New(0.5, 0.5, 0.5, 1))
        mat:SetVector("_Offset", Vector4.New(1, 2, 3, 4))
        mat:EnableKeyword("GLOW")
        mat:DisableKeyword("FOG")
        mat.renderQueue = mat.renderQueue + 100
        summary = table.concat({mat.name, mat.shader.name, tostring(mat:IsKeywordEnabled("GLOW")),
            tostring(mat:IsKeywordEnabled("FOG")), mat:GetVector("_Offset").w,
            mat:GetColor("_Color").g, C.Shader.Find("no such shader").name}, " ")
    )");
    // The script's material and texture live while Lua holds them, and through a collection.
    state->Collect();
    // This is a second strong reference beside Lua's own, and it has to be dropped before the
    // lifetime check at the end.
    auto copy = state->GetGlobal<std::shared_ptr<Material>>("mat");
    ASSERT_TRUE(copy);
    EXPECT_EQ(state->GetGlobal<std::string>("summary"),
              "hull Sprites/Default true false 4 1 Hidden/Error");
    EXPECT_FLOAT_EQ(copy->GetFloat("_Glossiness"), 1.5f);
    EXPECT_FLOAT_EQ(copy->GetColor("_Tint").r, 0.5f);
    // The source never sets a queue and so reports its shader's transparent one; the script read
    // that value through the copy and added 100.
    EXPECT_EQ(copy->RenderQueue(), Shader::kTransparentQueue + 100);
    auto main = std::dynamic_pointer_cast<Texture2D>(copy->MainTexture());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->Name(), "red");
    EXPECT_FLOAT_EQ(main->GetPixel(1, 1).r, 1.0f);
    // The template is untouched.
    EXPECT_FLOAT_EQ(source->GetFloat("_Glossiness"), 0.5f);
    EXPECT_TRUE(source->IsKeywordEnabled("FOG"));
    EXPECT_FALSE(source->MainTexture());
    EXPECT_EQ(source->RenderQueue(), Shader::kTransparentQueue);

    // Once Lua lets go, the material goes; a destroyed one raises.
    std::weak_ptr<Material> weak = copy;
    // Both owners must let go: C++ through this reset, Lua by clearing the global. The Lua side
    // releases its share only when the userdata is collected, hence the Collect before the check.
    copy.reset();
    Eval("mat = nil");
    state->Collect();
    EXPECT_TRUE(weak.expired());
    // Destruction shows at once, within the same chunk, even though the local m still refers to
    // the material.
    EXPECT_NE(ErrorOf("local m = C.Material.New() O.Destroy(m) return m.renderQueue")
                  .find("attempt to use a destroyed Material"),
              std::string::npos);
}

TEST_F(LuaEngineAssetsTest, SpritesShadersClipsAndTheManifestReadFromLua) {
    auto sheet = std::make_shared<Texture2D>(64, 32);
    sheet->SetName("sheet");
    // The rect is in texels and the pivot is a fraction of it. At 32 pixels per unit, a width of
    // 32 gives the size.x of 1 expected below.
    auto sprite = Sprite::Create(sheet, Rect(32, 0, 32, 16), Vector2(0.5f, 0), 32, "ship_right");
    // Samples are counted per channel: 44100 samples at 22050 Hz last 2 seconds, whatever the
    // channel count.
    auto clip = AudioClip::Create("horn", 44100, 2, 22050);
    auto manifest = std::make_shared<AssetBundleManifest>();
    // The bundles form a chain, main to login to common. This separates the direct dependencies of
    // ui/main, just ui/login, from the full set, which also holds ui/common.
    manifest->Add({"ui/common", "h1", {}});
    manifest->Add({"ui/login", "h2", {"ui/common"}});
    manifest->Add({"ui/main", "h3", {"ui/login"}});
    state->SetGlobal("sprite", sprite);
    state->SetGlobal("clip", clip);
    state->SetGlobal("manifest", manifest);
    // Two edge cases close the list. The hash of an unknown bundle is an empty string, made
    // visible by the brackets, and a sprite rect from x = 60 to 68 runs past the sheet's width of
    // 64, so Create returns nil.
    EXPECT_EQ(Eval(R"(
        local r = sprite.rect
        return table.concat({sprite.name, r.x, r.y, r.width, r.height, sprite.pivot.x,
            sprite.pivot.y, sprite.pixelsPerUnit, sprite.texture.name, sprite.size.x,
            clip.name, clip.length, clip.channels, clip.frequency, clip.samples,
            C.Shader.Find("Standard").renderQueue,
            table.concat(manifest:GetAllAssetBundles(), ","),
            table.concat(manifest:GetDirectDependencies("ui/main"), ","),
            table.concat(manifest:GetAllDependencies("ui/main"), ","),
            manifest:GetAssetBundleHash("ui/login"), "[" .. manifest:GetAssetBundleHash("x") .. "]",
            tostring(C.Sprite.Create(sprite.texture, C.Rect.New(60, 0, 8, 8)))}, " ")
    )")
                  .AsString(),
              "ship_right 32 0 32 16 0.5 0 32 sheet 1 horn 2 2 22050 44100 2000 "
              "ui/common,ui/login,ui/main ui/login ui/login,ui/common h2 [] nil");
    // A copy: changing the rect changes nothing in the sprite.
    Eval("local r = sprite.rect r.x = 0");
    EXPECT_EQ(sprite->GetRect().x, 32);
}

TEST_F(LuaEngineAssetsTest, TemplatesInstantiateFromLua) {
    NoAssets none;
    std::string error;
    auto boat = ObjectTemplate::FromJson(
        "boat", nlohmann::json::parse(R"({"name":"Boat","children":[{"name":"Sail"}]})"), none,
        error);
    ASSERT_TRUE(boat) << error;
    state->SetGlobal("boat", boat);
    // Goes through the ways to instantiate: bare, under a parent, at a position, and through
    // Object.Instantiate. The position given for d is in world space: it reads x = 0 although its
    // parent stands at x = 10. The dock ends up with two children, b and d.
    auto r = state->DoString(R"(
        local dock = C.SceneObject.Create("Dock")
        dock.transform.position = Vector3.New(10, 0, 0)
        local a = boat:Instantiate()
        local b = boat:Instantiate(dock.transform)
        local c = boat:Instantiate(Vector3.New(1, 2, 3), Quaternion.identity)
        local d = O.Instantiate(boat, Vector3.New(0, 1, 0), Quaternion.identity, dock.transform)
        local e = O.Instantiate(boat)
        return table.concat({boat.name, a.name, tostring(a.transform.parent), b.transform.parent.name,
            c.transform.position.y, d.transform.position.x, d.transform.position.y,
            e.transform:Find("Sail").name, dock.transform.childCount}, " ")
    )",
                             "test");
    EXPECT_EQ(r.at(0).AsString(), "boat Boat(Clone) nil Dock 2 0 1 Sail 2");
    // A number fits none of the accepted argument forms, and the error has to name the method.
    EXPECT_NE(ErrorOf("boat:Instantiate(42)").find("Instantiate"), std::string::npos);
}

TEST_F(LuaEngineAssetsTest, ButtonListenersFromLua) {
    SceneObject* go = SceneObject::Create("Ok");
    auto* button = go->AddComponent<Button>();
    state->SetGlobal("go", go);
    // AddListener returns a handle, kept in first, which later removes exactly that listener. The
    // middle listener raises on purpose, so that the one after it shows whether delivery goes on.
    Eval(R"(
        button = go:GetComponent("Button")
        clicks = {}
        first = button:AddListener(function() clicks[#clicks + 1] = "a" end)
        button:AddListener(function() error("listener broke") end)
        button:AddListener(function() clicks[#clicks + 1] = "c:" .. button.sceneObject.name end)
    )");
    EXPECT_EQ(button->ListenerCount(), 3u);
    // A failing listener is logged and does not stop the others, and the click still counts as
    // delivered.
    EXPECT_TRUE(button->Click());
    EXPECT_TRUE(log->Contains(LogLevel::Error, "listener broke"));
    // The click from C++ has already recorded "a,c:Ok". The first click here adds the same pair,
    // and the next adds only "c:Ok" because first is gone. The raising listener still counts, so
    // listenerCount is 2. The refused click and the one after RemoveAllListeners add nothing.
    EXPECT_EQ(Eval(R"(
        local delivered = button:Click()
        button:RemoveListener(first)
        button:Click()
        local n = button.listenerCount
        button.interactable = false
        local refused = button:Click()
        button.interactable = true
        button:RemoveAllListeners()
        button:Click()
        return table.concat(clicks, ",") .. " " .. tostring(delivered) .. " " .. n .. " " ..
            tostring(refused) .. " " .. button.listenerCount
    )")
                  .AsString(),
              "a,c:Ok,a,c:Ok,c:Ok true 2 false 0");
    EXPECT_TRUE(button->interactable);
}

// A Lua listener holds neither the button nor its object, its function goes with the button,
// and a destroyed button raises in Lua.
TEST_F(LuaEngineAssetsTest, DestroyedButtonsGoWithTheirListenersAndRaise) {
    SceneObject* go = SceneObject::Create("Close");
    // Weak pointers let the test see both objects go without keeping either alive.
    std::weak_ptr<Object> weakButton = go->AddComponent<Button>()->shared_from_this();
    std::weak_ptr<Object> weakObject = go->shared_from_this();
    state->SetGlobal("go", go);
    // The held table has weak values, so it observes fn without keeping it. As fn is a local, only
    // the button's listener list holds it once this chunk ends.
    Eval(R"(
        button = go:GetComponent("Button")
        held = setmetatable({}, {__mode = "v"})
        local fn = function() return button, go end
        held[1] = fn
        button:AddListener(fn)
    )");
    // Collecting while the button still exists proves that the registration alone keeps the
    // function alive.
    state->Collect();
    EXPECT_TRUE(Eval("return held[1] ~= nil").AsBool());
    Eval("O.Destroy(go)");
    Step();
    // A weak table entry clears only in a collection, so this one must come after the button has
    // gone with its listeners.
    state->Collect();
    EXPECT_TRUE(weakButton.expired());
    EXPECT_TRUE(weakObject.expired());
    EXPECT_TRUE(Eval("return held[1] == nil").AsBool());
    // The Lua global still holds the userdata, so these calls reach the destroyed check. They
    // cover methods as well as reading and writing properties.
    for (const char* code : {"button:Click()", "return button.listenerCount",
                             "button:AddListener(function() end)", "button.interactable = false"})
        EXPECT_NE(ErrorOf(code).find("attempt to use a destroyed Button"), std::string::npos)
            << code;
}

// A listener whose state has closed is skipped: no crash, no error.
TEST_F(LuaEngineAssetsTest, ListenersOfAClosedStateAreSkipped) {
    // The button belongs to the engine's scene, not to the inner state, and so outlives it.
    auto* button = SceneObject::Create("Later")->AddComponent<Button>();
    {
        // As in the fixture, the loader comes first, so at the closing brace the state is
        // destroyed before it.
        LuaFileLoader otherLoader;
        auto other = StartedState(otherLoader);
        other->SetGlobal("button", button);
        other->DoString("button:AddListener(function() clicked = true end)", "test");
        // This click shows that the listener works while its state is open; without it, the
        // silence checked later would prove nothing.
        button->Click();
        EXPECT_TRUE(other->GetGlobal<bool>("clicked"));
    }
    // Closing the state does not unregister the listener. It stays in the count and is passed over
    // when the button is clicked, which still returns true.
    EXPECT_EQ(button->ListenerCount(), 1u);
    EXPECT_TRUE(button->Click());
    EXPECT_FALSE(log->Contains(LogLevel::Error, "listener"));
    // Dropping the leftover listener, whose state is gone by now, has to work too.
    button->RemoveAllListeners();
}

}  // namespace
}  // namespace corvanta::platform::lua::test
