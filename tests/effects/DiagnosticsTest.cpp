#include <gtest/gtest.h>

#include "EffectsFixture.h"
#include "effects/Diagnostics.h"
#include "platform/engine/render/Golden.h"
#include "platform/engine/render/Graphics.h"
#include "platform/engine/render/RenderSystem.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Screen.h"

using namespace corvanta;
using namespace corvanta::effects;
using corvanta::test::EffectsTest;
using corvanta::test::MatchesGolden;
namespace eng = corvanta::platform::engine;

namespace {

class DiagnosticsTest : public EffectsTest {
  protected:
    DiagnosticsTest() {
        eng::Screen::SetSize(40, 20);
        engine->SetRenderingEnabled(true);
        engine->Service<eng::RenderSystem>();
    }
    ~DiagnosticsTest() override {
        eng::Graphics::SetScreen(nullptr);
        eng::ScreenOverlay::Clear();
        eng::RenderTexture::ClearTemporaryPool();
        eng::Screen::Reset();
    }
};

// A 4 x 4 checker of one world unit a square, filling the view of a 2-unit-high camera.
void Checker() {
    auto t = std::make_shared<eng::Texture2D>(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            t->SetPixel(x, y,
                        (x + y) % 2 ? eng::Color(1, 0.8f, 0, 1) : eng::Color(0, 0.3f, 0.6f, 1));
    t->SetFilterMode(eng::FilterMode::Point);
    auto* board = eng::SceneObject::Create("board")->AddComponent<eng::SpriteRenderer>();
    board->SetSprite(eng::Sprite::Create(t, eng::Rect(0, 0, 4, 2), eng::Vector2(0.5f, 0.5f), 1));
}

}  // namespace

TEST_F(DiagnosticsTest, ResolutionControllerRendersSmallerAndScalesUp) {
    Checker();
    auto* object = eng::SceneObject::Create("main");
    object->SetTag(eng::Camera::kMainCameraTag);
    object->GetTransform()->SetPosition(eng::Vector3(0, 0, -10));
    auto* camera = object->AddComponent<eng::Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    auto* controller = object->AddComponent<CameraResolutionController>();
    Step();
    EXPECT_EQ(controller->m_renderTargetWidth, 28);  // floor(40 x 0.7)
    EXPECT_EQ(controller->m_renderTargetHeight, 14);
    ASSERT_TRUE(controller->targetRenderTexutre);
    EXPECT_EQ(controller->targetRenderTexutre->Width(), 28);
    EXPECT_EQ(camera->TargetTexture(), nullptr);  // back to the screen after drawing
    EXPECT_TRUE(MatchesGolden(*eng::Graphics::Screen(), "resolution70"));

    // The texture is allocated only when the factor changes; 1 draws straight to the screen.
    auto first = controller->targetRenderTexutre;
    Step();
    EXPECT_EQ(controller->targetRenderTexutre, first);
    controller->m_RTScaleFactor = 1.0f;
    Step();
    EXPECT_FALSE(controller->targetRenderTexutre);
    EXPECT_TRUE(first->IsReleased());
    EXPECT_EQ(eng::Graphics::Screen()->GetPixel32(2, 2).b, 153);  // the checker, full size
    controller->m_RTScaleFactor = 0.5f;
    Step();
    EXPECT_EQ(controller->targetRenderTexutre->Width(), 20);
    EXPECT_EQ(controller->targetRenderTexutre->Height(), 10);
    const std::size_t pooled = eng::RenderTexture::PooledCount();
    eng::Object::Destroy(controller);
    Step();
    EXPECT_EQ(eng::RenderTexture::PooledCount(), pooled + 1);
}

TEST_F(DiagnosticsTest, FpsOverlayTextSizeAndRectangle) {
    auto* object = eng::SceneObject::Create("stats");
    object->GetTransform()->SetPosition(eng::Vector3(1, 2.25f, -3));
    auto* fps = object->AddComponent<Fps>();
    Step(3, 0.02f);
    const std::string& text = fps->m_sbDProfileInfo;
    for (const char* line :
         {"Screen DPI: 160\n", "Resolution: 40x20\n", "FPS: 50.00\n",
          "Position: (1.0, 2.2, -3.0))\n", "ReservedMemory(KB): ", "AmbientSource: "})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);
    EXPECT_EQ(text.back(), '\n');

    // The font follows the screen's width against 840 pixels, integer division.
    struct Case {
        int width, fontSize;
    };
    for (const Case c : {Case{840, 12}, Case{1680, 24}, Case{1000, 14}, Case{400, 5}})
        EXPECT_EQ(fps->StyleFor(c.width).fontSize, c.fontSize) << c.width;
    const eng::Rect r = Fps::RectFor(1283, 723);
    EXPECT_EQ(r.x, 4);
    EXPECT_EQ(r.width, 256);
    EXPECT_EQ(r.height, 180);
    const auto& pending = eng::ScreenOverlay::Pending();
    // Drawn in the frame that asked for it: nothing left pending after the render phase.
    EXPECT_TRUE(pending.empty());
}

TEST_F(DiagnosticsTest, DebugManagerMeasuresFramesOverItsInterval) {
    auto* debug = eng::SceneObject::Create("debug")->AddComponent<DebugManager>();
    // Its first frame counts; the interval runs from that frame's time.
    Step(5, 0.125f);  // 0.5 s after the first frame: not past the interval yet
    EXPECT_EQ(debug->fps, 0.0f);
    Step(1, 0.125f);  // 6 frames in 0.625 s
    EXPECT_FLOAT_EQ(debug->fps, 9.6f);
    EXPECT_EQ(debug->frames, 0);
    EXPECT_EQ(debug->myStyle->fontSize, 30);
}
