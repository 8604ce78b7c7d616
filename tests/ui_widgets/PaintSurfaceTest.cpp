#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "boot/HostLuaClasses.h"
#include "platform/engine/render/Golden.h"
#include "platform/engine/render/NamedShaders.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/UiFixture.h"
#include "ui_widgets/ExDrawImage.h"
#include "ui_widgets/UiWidgetsLua.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
using platform::ui::UiPackage;

// An 8 x 4 picture in the top-left of a 16 x 4 atlas: its left half opaque, its right half
// transparent, so half of the picture's pixels count for the share.
class PaintSurfaceTest : public test::UiTest {
  protected:
    PaintSurfaceTest() {
        RegisterUiWidgetsComponents();
        eng::RenderTexture::ClearTemporaryPool();
        eng::Image atlas(16, 4, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) atlas.SetPixel(x, y, 0x3080C0FF);
        auto png = atlas.EncodePng();
        std::ofstream(dir.path() / "atlas0.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        std::ofstream(dir.path() / "package.json") << R"({"name":"Paint","items":[
            {"name":"atlas0","type":"atlas","file":"atlas0.png"},
            {"name":"pic","type":"image","atlas":"atlas0","rect":[0,0,8,4]},
            {"name":"Card","extension":"ExDrawImage","width":8,"height":4,
             "children":[{"type":"loader","name":"icon","url":"ui://Paint/pic",
                          "width":8,"height":4}]}]})";
        EXPECT_TRUE(UiPackage::AddPackage(dir.str()));
        card = std::dynamic_pointer_cast<ExDrawImage>(UiPackage::CreateObject("Paint", "Card"));
        EXPECT_TRUE(card);
        stage().AddChild(card);
        brush = std::make_shared<eng::Material>(eng::Shader::Find(eng::kPaintBrushShader));
        ExDrawImage::playSound = [this](const std::string& s) { sounds.push_back(s); };
    }
    ~PaintSurfaceTest() override { ExDrawImage::playSound = hostSound; }

    // One drag through the stage: begin, a move to every point, end.
    void Drag(std::vector<eng::Vector2> points) {
        stage().TouchBegin(1, points.front());
        for (auto p : points) stage().TouchMove(1, p);
        stage().TouchEnd(1, points.back());
    }

    std::function<void(const std::string&)> hostSound = ExDrawImage::playSound;
    test::TempDir dir;
    std::shared_ptr<ExDrawImage> card;
    std::shared_ptr<eng::Material> brush;
    std::vector<std::string> sounds;
};

TEST_F(PaintSurfaceTest, ShareCountsOnlyOpaquePixelsAndFinishesOnce) {
    std::vector<float> shares;
    card->InitMark(
        1.0f, "ui_scratch", [&](float p) { shares.push_back(p); }, brush);
    EXPECT_FLOAT_EQ(card->finishPer, 0.99f);

    // A dab over the transparent half paints the layer but raises nothing.
    brush->SetFloat("_BrushSize", 0.15f);
    Drag({{6.5f, 2}});
    ASSERT_TRUE(card->_renderTexture);
    EXPECT_EQ(card->allPic, 16);
    EXPECT_EQ(card->orgTextureRight, 8);
    EXPECT_EQ(sounds, std::vector<std::string>{"ui_scratch"});
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_FLOAT_EQ(shares[0], 0.0f);
    EXPECT_NE(card->_renderTexture->GetPixel32(6, 1).r, 0);

    // Points off the layer paint nothing.
    card->Paint({-1, 2});
    card->Paint({2, 9});
    EXPECT_FLOAT_EQ(card->percent(), 0.0f);

    // A dab over the opaque half: the share is painted opaque texels over 16.
    Drag({{1.5f, 2}});
    const float first = shares.back();
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 1.0f);
    int painted = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) painted += card->_renderTexture->GetPixel32(x, y).r != 0;
    EXPECT_FLOAT_EQ(first, static_cast<float>(painted) / 16.0f);
    EXPECT_FALSE(card->isFinish());
    // The painted texels are cut out of the picture.
    auto screen = eng::RenderTexture::Create(64, 48, 24);
    screen->ColorBuffer() = eng::Image(64, 48, 0x000000FF);
    stage().Render(*screen);
    EXPECT_TRUE(test::MatchesGolden(*screen, "paint_card_dabbed"));

    // A brush over everything finishes it; later drags still paint but report nothing.
    brush->SetFloat("_BrushSize", 2.0f);
    Drag({{4, 2}});
    EXPECT_FLOAT_EQ(shares.back(), 1.0f);
    EXPECT_TRUE(card->isFinish());
    Drag({{4, 2}});
    EXPECT_EQ(shares.size(), 3u);
    EXPECT_TRUE(card->isFinish());

    // Set up again, the card starts over with an empty layer and the picture measured afresh.
    const std::size_t pooled = eng::RenderTexture::PooledCount();
    card->InitMark(
        0.5f, "", [&](float p) { shares.push_back(p); }, brush);
    EXPECT_EQ(eng::RenderTexture::PooledCount(), pooled + 1);
    EXPECT_FALSE(card->isFinish());
    brush->SetFloat("_BrushSize", 0.15f);
    Drag({{1.5f, 2}});
    EXPECT_EQ(card->allPic, 16);
    EXPECT_GT(shares.back(), 0.0f);
    EXPECT_LT(shares.back(), 0.5f);
}

TEST_F(PaintSurfaceTest, BadSetUpIsReportedAndTheLayerGoesBackOnce) {
    // No brush among the built-in resources: one clear line, and drags paint nothing.
    card->InitMark(0.5f, "tap", nullptr);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "brush/Unlit_PaintBrush"));
    Drag({{1, 1}, {2, 2}});
    ASSERT_TRUE(card->_renderTexture);
    EXPECT_TRUE(sounds.empty());  // five characters or fewer: no sound
    EXPECT_FLOAT_EQ(card->percent(), 0.0f);

    const std::size_t pooled = eng::RenderTexture::PooledCount();
    card->Dispose();
    EXPECT_EQ(eng::RenderTexture::PooledCount(), pooled + 1);
    card->Dispose();
    EXPECT_EQ(eng::RenderTexture::PooledCount(), pooled + 1);
    EXPECT_FALSE(card->_renderTexture);
}

// Drags are stage positions; the card, moved to (20, 10), paints in its own space, and only
// where a point lies on it.
TEST_F(PaintSurfaceTest, DragsPaintInTheCardsOwnSpaceAndOnlyOnIt) {
    card->SetPosition(20, 10);
    std::vector<float> shares;
    card->InitMark(
        0.9f, "", [&](float p) { shares.push_back(p); }, brush);
    brush->SetFloat("_BrushSize", 0.15f);
    auto painted = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = x0; x < x1; ++x) n += card->_renderTexture->GetPixel32(x, y).r != 0;
        return n;
    };
    struct Case {
        const char* what;
        std::vector<eng::Vector2> stroke;
        std::size_t reports;  // shares reported so far
        bool leftPainted, rightPainted;
    };
    for (const Case& c : {
             // Begins outside the card: the card never sees it.
             Case{"from outside", {{50, 30}, {21.5f, 12}}, 0, false, false},
             // Over the opaque left half, then off the card's right and bottom edges.
             Case{"leaving the card", {{21.5f, 12}, {40, 12}, {22, 30}}, 1, true, false},
         }) {
        Drag(c.stroke);
        EXPECT_EQ(shares.size(), c.reports) << c.what;
        if (!card->_renderTexture) continue;
        EXPECT_EQ(painted(0, 4) > 0, c.leftPainted) << c.what;
        EXPECT_EQ(painted(4, 8) > 0, c.rightPainted) << c.what;
    }
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_FLOAT_EQ(shares[0], static_cast<float>(painted(0, 4)) / 16.0f);
}

TEST_F(PaintSurfaceTest, ScriptsSetTheCardUpAndHearItsShare) {
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    lua.SetGlobal("card", std::static_pointer_cast<platform::ui::UiObject>(card));
    lua.SetGlobal("brush", brush);
    lua.DoString(R"(
        shares = {}
        card:InitMark(0.5, "ui_scratch", function(p) shares[#shares + 1] = p end, brush)
        sameBrush = card._paintBrushMat == brush
    )");
    EXPECT_TRUE(lua.GetGlobal<bool>("sameBrush"));
    brush->SetFloat("_BrushSize", 2.0f);
    Drag({{4, 2}});
    lua.DoString(R"(
        first, finished = shares[1], card:isFinish()
        card._paintBrushMat = nil
        card:Dispose()
    )");
    EXPECT_FLOAT_EQ(lua.GetGlobal<float>("first"), 1.0f);
    EXPECT_TRUE(lua.GetGlobal<bool>("finished"));
    EXPECT_FALSE(card->_paintBrushMat);
    EXPECT_FALSE(card->_renderTexture);
}

TEST_F(PaintSurfaceTest, WithoutAnIconNothingIsSetUp) {
    auto empty = std::make_shared<ExDrawImage>();
    empty->SetSize(8, 4);
    empty->InitMark(0.5f, "", nullptr, brush);
    EXPECT_EQ(empty->imageIcon, nullptr);
    EXPECT_FALSE(empty->gesture);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "\"icon\""));
}

}  // namespace
}  // namespace corvanta
