// The frame's render phase (cameras by depth into the screen buffer, then the on-screen labels)
// and the shaders the features look up by name.
#include <gtest/gtest.h>

#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/NamedShaders.h"
#include "platform/engine/render/RenderSystem.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/ScreenOverlay.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Screen.h"
#include "support/EngineFixture.h"

using namespace corvanta::platform::engine;

namespace {

// Asks for one label each frame, as an on-screen pass does.
class LabelEveryFrame : public Behaviour {
    CORVANTA_COMPONENT(LabelEveryFrame, Behaviour)
  public:
    Rect rect;
    GuiStyle style;
    void OnUpdate() override { ScreenOverlay::Label(rect, "fps", style); }
};

class FrameTest : public corvanta::test::EngineTest {
  protected:
    FrameTest() {
        Screen::SetSize(32, 16);
        engine->SetRenderingEnabled(true);
        engine->Service<RenderSystem>();
    }
    // The screen buffer, the pending labels and the screen size are static state, so they would
    // otherwise carry over into the next test.
    ~FrameTest() override {
        Graphics::SetScreen(nullptr);
        ScreenOverlay::Clear();
        Screen::Reset();
    }
    Camera* AddCamera(const char* name, float depth, Color background,
                      Rect viewport = {0, 0, 1, 1}) {
        auto* c = SceneObject::Create(name)->AddComponent<Camera>();
        c->SetDepth(depth);
        c->SetBackgroundColor(background);
        c->SetViewportRect(viewport);
        return c;
    }
    // Rows count from the bottom, so row r from the top of the 16-row screen is y = 15 - r.
    static Color32 At(int x, int y) { return Graphics::Screen()->GetPixel32(x, y); }
};

bool Same(Color32 a, Color32 b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

TEST_F(FrameTest, CamerasDrawByDepthIntoAScreenOfTheScreensSize) {
    // Found in the order red, blue, green; drawn by depth: red, then blue over the left half.
    AddCamera("red", 0, Color(1, 0, 0, 1));
    // Half of the 32 columns is 0..15, so x = 3 falls in blue's viewport while x = 28 still shows
    // red.
    AddCamera("blue", 5, Color(0, 0, 1, 1), Rect(0, 0, 0.5f, 1));
    // Green has the highest depth and would cover the whole screen if a disabled camera were
    // drawn.
    AddCamera("green", 9, Color(0, 1, 0, 1))->SetEnabled(false);
    Step();
    auto screen = Graphics::Screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->Width(), 32);
    EXPECT_EQ(screen->Height(), 16);
    EXPECT_TRUE(Same(At(3, 8), Color32(0, 0, 255, 255)));
    EXPECT_TRUE(Same(At(28, 8), Color32(255, 0, 0, 255)));
    const auto& drawn = engine->Service<RenderSystem>().LastCameras();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->Owner()->Name(), "red");
    // The screen follows the screen's size.
    Screen::SetSize(8, 8);
    Step();
    EXPECT_EQ(Graphics::Screen()->Width(), 8);
}

TEST_F(FrameTest, LabelsOfAFrameAreDrawnOverTheCamerasFromTheTopLeft) {
    AddCamera("black", 0, Color(0, 0, 0, 1));
    auto* label = SceneObject::Create("overlay")->AddComponent<LabelEveryFrame>();
    label->rect = Rect(2, 1, 4, 3);  // columns 2..5, rows 1..3 from the top
    // The text drawer below only records the label, so the white pixels come from this background
    // alone.
    label->style.background = std::make_shared<Texture2D>(2, 2, Color(1, 1, 1, 1));
    std::vector<OverlayLabel> seen;
    ScreenOverlay::SetTextDrawer([&](RenderTexture&, const OverlayLabel& l) { seen.push_back(l); });
    Step();
    // The drawer holds a reference to the local list, so it is taken out before the list goes out
    // of scope.
    ScreenOverlay::SetTextDrawer(nullptr);
    const Color32 white(255, 255, 255, 255), black(0, 0, 0, 255);
    // The label covers x 2..5 and y 12..14. Two opposite corners must be white, and the first
    // column and the first row beyond it still black.
    EXPECT_TRUE(Same(At(2, 15 - 1), white));
    EXPECT_TRUE(Same(At(5, 15 - 3), white));
    EXPECT_TRUE(Same(At(6, 15 - 1), black));
    EXPECT_TRUE(Same(At(2, 15 - 4), black));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "fps");
    // A label is for its own frame only.
    label->SetEnabled(false);
    Step();
    EXPECT_TRUE(Same(At(2, 14), black));
    EXPECT_TRUE(ScreenOverlay::Pending().empty());
}

TEST(NamedShaders, FullScreenLaysTheSecondImageOverTheFirstByItsAlpha) {
    auto shader = Shader::Find(kFullScreenShader);
    ASSERT_TRUE(shader);
    auto main = std::make_shared<Texture2D>(4, 4, Color(1, 0, 0, 1));
    auto over = std::make_shared<Texture2D>(4, 4, Color(0, 0, 1, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x) over->SetPixel(x, y, Color(0, 0, 1, 0.5f));
    // With point sampling no texel mixes with its neighbour across the edge between columns 1 and
    // 2, where the alpha jumps from 0 to one half.
    over->SetFilterMode(FilterMode::Point);
    main->SetFilterMode(FilterMode::Point);
    auto dst = RenderTexture::Create(4, 4, 0);
    Material m(shader);
    Graphics::Blit(main, dst.get(), &m);
    EXPECT_TRUE(Same(dst->GetPixel32(3, 0), Color32(255, 0, 0, 255)));  // only the main image
    m.SetTexture("_Tex2", over);
    Graphics::Blit(main, dst.get(), &m);
    EXPECT_TRUE(Same(dst->GetPixel32(0, 1), Color32(255, 0, 0, 255)));
    // Half of each (the stored alpha of one half is 128/255).
    const Color32 mixed = dst->GetPixel32(3, 1);
    // Red keeps 255 * (1 - 128/255) = 127 and blue adds 255 * 128/255 = 128.
    EXPECT_NEAR(mixed.r, 127, 1);
    EXPECT_NEAR(mixed.b, 128, 1);
    EXPECT_EQ(mixed.g, 0);
    EXPECT_EQ(mixed.a, 255);
}

TEST(NamedShaders, FogBlurKernelsSpreadOnePointByTheirWeights) {
    // The side is the pixel to the right of the centre, the corner the diagonal one. For 1-2-1
    // they get 2/16 and 1/16 of 255 and the centre 4/16, so 32, 16 and 64. For 1-4-6-4-1 the
    // centre gets 36/256, the side 24/256 and the corner 16/256. The five-tap kernel skips the
    // side and gives 255/5 = 51 to the centre and the diagonal.
    struct Case {
        const char* keyword;
        int centre, side, corner;  // of 255, rounded
    };
    // Weights: 1-2-1 squared over 16, 1-4-6-4-1 squared over 256, five taps of a fifth.
    for (const Case c : {Case{"GAUSSIAN3", 64, 32, 16}, Case{"GAUSSIAN5", 36, 24, 16},
                         Case{"ANTIALIAS", 51, 0, 51}, Case{"", 255, 0, 0}}) {
        SCOPED_TRACE(c.keyword);
        auto dot = std::make_shared<Texture2D>(9, 9, Color(0, 0, 0, 1));
        // From the middle of the 9x9 image the widest kernel reaches two pixels, so (0, 0) has to
        // stay black.
        dot->SetPixel(4, 4, Color(1, 1, 1, 1));
        dot->SetFilterMode(FilterMode::Point);
        dot->SetWrapMode(TextureWrapMode::Clamp);
        auto dst = RenderTexture::Create(9, 9, 0);
        Material m(Shader::Find(kFogBlurShader));
        m.SetFloat("_BlurAmount", 1.0f);
        // With no keyword set the pass must leave the dot as it was, 255 in the centre and 0
        // around it.
        if (*c.keyword) m.EnableKeyword(c.keyword);
        Graphics::Blit(dot, dst.get(), &m);
        EXPECT_NEAR(dst->GetPixel32(4, 4).r, c.centre, 1);
        EXPECT_NEAR(dst->GetPixel32(5, 4).r, c.side, 1);
        EXPECT_NEAR(dst->GetPixel32(5, 5).r, c.corner, 1);
        EXPECT_EQ(dst->GetPixel32(0, 0).r, 0);
    }
}

TEST(NamedShaders, PaintBrushPaintsRedRoundItsCentreOnTheLayerItself) {
    auto layer = RenderTexture::Create(16, 16, 0);
    Graphics::Blit(std::make_shared<Texture2D>(1, 1, Color(0, 0.5f, 0, 1)), layer.get());
    Material brush(Shader::Find(kPaintBrushShader));
    // On 16 pixels this UV is the point (4, 12) and a size of 0.1 is 1.6 pixels. The centre of
    // pixel (4, 12) is 0.7 pixels away and gets painted; that of (4, 9) is about 2.5 away and does
    // not.
    brush.SetVector("_UV", Vector4(0.25f, 0.75f, 0, 0));
    brush.SetFloat("_BrushSize", 0.1f);
    // The layer is source and target at once, so the brush has to keep the old green while it
    // writes red.
    Graphics::Blit(layer, layer.get(), &brush);
    const Color32 dab = layer->GetPixel32(4, 12), away = layer->GetPixel32(12, 4);
    EXPECT_EQ(dab.r, 255);
    EXPECT_EQ(dab.g, 128);  // what was there stays in the other channels
    EXPECT_EQ(away.r, 0);
    EXPECT_EQ(layer->GetPixel32(4, 9).r, 0);  // just outside the radius
}
