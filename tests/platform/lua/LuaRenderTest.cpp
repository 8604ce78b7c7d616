// The render types as scripts use them: a camera drawing sprites into a render texture, read
// back through ReadPixels; temporary textures, blits through a material, bad sizes, the main
// camera and the error shader for unknown names.
#include <memory>
#include <string>

#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderSystem.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/engine/system/Screen.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/lua/PlatformLua.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua::test {
namespace {

using namespace corvanta::platform::engine;

// The loader is declared before the state, so the state is destroyed first, while the loader it
// was attached to still exists.
class LuaRenderTest : public corvanta::test::EngineTest {
  protected:
    LuaRenderTest() {
        // Done before any script runs, because the scripts below add "Camera" and "SpriteRenderer"
        // by name.
        RegisterEngineComponents();
        loader.SetSupportFolder(
            (corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(*state);
        state->Start();
        RegisterPlatformLua(*state);
        // C is a global so that the later chunks of a test can use the short name.
        state->DoString("C = Corvanta", "setup");
    }
    // The active target, the screen and the temporary pool are static, so without this they would
    // carry over into the next test. The body runs before the members and the engine fixture are
    // torn down, so the state and the engine still exist here.
    ~LuaRenderTest() override {
        Graphics::SetActiveTarget(nullptr);
        Graphics::SetScreen(nullptr);
        RenderTexture::ClearTemporaryPool();
    }
    // Gives only the first result, and an empty string when the chunk returns nothing, so each
    // script packs its findings into one string.
    std::string Run(const std::string& code) {
        auto r = state->DoString(code, "test");
        return r.empty() ? std::string() : r.front().AsString();
    }
    // An empty result means the code did not fail, so searching it for a fragment finds nothing
    // and the check fails.
    std::string ErrorOf(const std::string& code) {
        try {
            state->DoString(code, "test");
        } catch (const LuaException& e) {
            return e.Message();
        }
        return {};
    }
    LuaFileLoader loader;
    std::unique_ptr<LuaState> state = std::make_unique<LuaState>();
};

// The numbers follow from the view: an orthographic size of 1 is half its height, so 16 pixels
// show two units, 8 pixels each. The sprite is 4 texels at 4 per unit, one unit wide, and covers
// pixels 4 to 12 around the centre. Pixel (8, 8) is therefore red and (1, 1) still shows the blue
// background, while the world point 0.5 lands at 8 + 0.5 * 8 = 12.
TEST_F(LuaRenderTest, ACameraDrawsSpritesIntoARenderTextureThatScriptsReadBack) {
    // The render texture is made active only for ReadPixels, which copies from the active target,
    // and is then unset. Camera.main finds this camera through the tag on its object, and 256 is
    // the 16 by 16 pixels read back.
    EXPECT_EQ(Run(R"(
        local rt = C.RenderTexture.New(16, 16, 24)
        local camObject = C.SceneObject.Create("cam")
        camObject.tag = "MainCamera"
        camObject.transform.position = Vector3.New(0, 0, -10)
        local cam = camObject:AddComponent("Camera")
        cam.orthographic = true
        cam.orthographicSize = 1
        cam.clearFlags = C.CameraClearFlags.SolidColor
        cam.backgroundColor = Color.New(0, 0, 1, 1)
        cam.targetTexture = rt
        -- A red sprite one unit wide in the middle of a two-unit view.
        local red = C.Texture2D.New(4, 4, Color.New(1, 0, 0, 1))
        local s = C.SceneObject.Create("dot"):AddComponent("SpriteRenderer")
        s.sprite = C.Sprite.Create(red, C.Rect.New(0, 0, 4, 4), Vector2.New(0.5, 0.5), 4)
        s.sortingOrder = 3
        cam:Render()
        C.RenderTexture.active = rt
        local read = C.Texture2D.New(16, 16, C.TextureFormat.RGBA32)
        read:ReadPixels(C.Rect.New(0, 0, 16, 16), 0, 0)
        C.RenderTexture.active = nil
        local function rgb(c) return string.format("%d%d%d", c.r, c.g, c.b) end
        local p = cam:WorldToScreenPoint(Vector3.New(0.5, 0.5, 0))
        return table.concat({rgb(read:GetPixel(8, 8)), rgb(read:GetPixel(1, 1)),
            tostring(C.Camera.main == cam), cam.pixelWidth, math.floor(p.x + 0.5),
            #read:GetPixels(), s.sortingOrder, tostring(#rt:EncodeToPNG() > 0)}, " ")
    )"),
              "100 001 true 16 12 256 3 true");
}

TEST_F(LuaRenderTest, TemporaryTexturesBlitsAndRefusals) {
    // The source is pure green and the material colour halves it, so the pixel read back has g =
    // 0.50. It is read before the texture is released; the two flags are read afterwards, so a
    // released texture must still answer them.
    EXPECT_EQ(Run(R"(
        local a = C.RenderTexture.GetTemporary(8, 8)
        C.RenderTexture.ReleaseTemporary(a)
        local b = C.RenderTexture.GetTemporary(8, 8)
        local src = C.Texture2D.New(2, 2, Color.New(0, 1, 0, 1))
        local m = C.Material.New(C.Shader.Find("Game/FullScreen"))
        m.color = Color.New(0.5, 0.5, 0.5, 1)
        C.Graphics.Blit(src, b, m, 0)
        C.RenderTexture.active = b
        local read = C.Texture2D.New(1, 1)
        read:ReadPixels(C.Rect.New(3, 3, 1, 1), 0, 0)
        C.RenderTexture.active = nil
        local g = read:GetPixel(0, 0).g
        C.RenderTexture.ReleaseTemporary(b)
        return string.format("%s %.2f %s", tostring(b.isTemporary), g, tostring(b.isReleased))
    )"),
              "true 0.50 true");
    // A width of zero and a height of 9000 are both refused, and the message names the constructor
    // the script called.
    EXPECT_NE(ErrorOf("C.RenderTexture.New(0, 16)").find("RenderTexture.New"), std::string::npos);
    EXPECT_NE(ErrorOf("C.RenderTexture.New(16, 9000)").find("RenderTexture.New"),
              std::string::npos);
    // A plain number that is no member of the enum is refused on assignment, and the error names
    // the expected type.
    EXPECT_NE(ErrorOf("C.SceneObject.Create('c'):AddComponent('Camera').clearFlags = 7")
                  .find("Corvanta.CameraClearFlags"),
              std::string::npos);
}

TEST_F(LuaRenderTest, UnknownShaderNamesAnswerTheErrorShaderWithOneLine) {
    // Both failed lookups give the same object, so a and b compare equal. The last lookup uses a
    // name that is known and must answer with that shader, not the error one.
    EXPECT_EQ(Run(R"(
        local a, b = C.Shader.Find("Nope/Missing"), C.Shader.Find("Nope/Missing")
        return a.name .. " " .. tostring(a == b) .. " " .. C.Shader.Find("Hidden/FogOfWarBlurShader").name
    )"),
              "Hidden/Error true Hidden/FogOfWarBlurShader");
    // Two lookups of the missing name give one line in total, so a repeated lookup does not flood
    // the log. The count covers the whole test, so an error from the third lookup would fail it
    // too.
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Nope/Missing"));
}

}  // namespace
}  // namespace corvanta::platform::lua::test
