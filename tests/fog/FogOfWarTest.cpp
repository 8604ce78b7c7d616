// The fog team in a running engine: passes, fade, manual updates, the worker pool's lifecycle,
// queries, bad settings, the message from the map manager, the composite's picture and the
// components that read a team from elsewhere.
#include <gtest/gtest.h>

#include <cmath>

#include "fog/FogLua.h"
#include "platform/engine/Engine.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Golden.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/RenderSystem.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Application.h"
#include "support/EngineFixture.h"

namespace corvanta::fog {
namespace {

namespace eng = platform::engine;

// Supplies teams with one pixel per world unit, so a world position (x, y) lands on pixel (x + 16,
// y + 16) and the expected values can be worked out by hand.
class FogTest : public test::EngineTest {
  protected:
    // A 32 x 32 team over 32 world units of the XY plane, centred on the origin.
    FogOfWar* Team(eng::SceneObject* on = nullptr) {
        // The camera tests pass the camera's own object so that the fog is composited over that
        // camera's image; the others get an object of their own.
        eng::SceneObject* o = on ? on : eng::SceneObject::Create("FogCamera");
        auto* f = o->AddComponent<FogOfWar>();
        f->mapResolution = {32, 32};
        f->mapSize = 32;
        f->plane = FogOfWarPlane::XY;
        f->physics = FogOfWarPhysics::Physics2D;
        // The settings above are written after the component was added, so the map has to be
        // rebuilt before they count.
        f->Reinitialize();
        return f;
    }
    FogOfWarUnit* Unit(float x, float y, float radius = 4) {
        eng::SceneObject* o = eng::SceneObject::Create("Unit");
        o->GetTransform()->SetPosition({x, y, 0});
        auto* u = o->AddComponent<FogOfWarUnit>();
        u->circleRadius = radius;
        return u;
    }
    static std::uint8_t Total(const FogOfWar& f, int x, int y) {
        // Values lie row by row: pixel (16, 16) is index 16 + 16 x 32 = 528. The coordinates are
        // not checked.
        return f.totalValues()[static_cast<std::size_t>(x + y * f.mapResolution.x)];
    }
};

TEST_F(FogTest, SeenPixelsFogBackOnlyToThePartialCeiling) {
    FogOfWar* fow = Team();
    Step(1);  // no units: compiles against 255 and stays there
    EXPECT_EQ(Total(*fow, 16, 16), 255);
    FogOfWarUnit* u = Unit(0, 0);
    Step(10, 0.1f);  // 0.1 s a frame: each pass moves the whole way
    EXPECT_EQ(Total(*fow, 16, 16), 0);
    EXPECT_EQ(Total(*fow, 2, 2), 255);
    // The unit now stands on pixel (6, 6), about 14 units from the centre and well outside its
    // radius of 4.
    u->GetTransform()->SetPosition({-10, -10, 0});
    Step(1, 0.02f);  // 0.02 s of a 0.1 s fade: trunc(0.19999 x 255) = 50, the rest carried over
    EXPECT_EQ(Total(*fow, 16, 16), 50);
    Step(20, 0.1f);
    EXPECT_EQ(Total(*fow, 16, 16), 127);  // the ceiling, never 255
    EXPECT_EQ(Total(*fow, 6, 6), 0);
    // Each circle is taken as 49 pixels: the old one at 127, the new one at 0, the other 926 at
    // 255. The mean is about 0.928 of full fog, so the result is 2 x 0.072, about 0.14. The
    // tolerance absorbs the real pixel count of a circle.
    EXPECT_NEAR(fow->ExploredArea(),
                2.0f * (1.0f - (127.0f * 49 + 0 * 49 + 255.0f * (1024 - 98)) / (1024 * 255.0f)),
                0.05f);
}

TEST_F(FogTest, ManualUpdateRunsOnePassAndRefusesWhileAutomatic) {
    FogOfWar* fow = Team();
    Unit(0, 0);
    // A team updates automatically by default, so this call has to log and leave the fog
    // untouched, which the 255 below confirms.
    fow->ManualUpdate();
    EXPECT_TRUE(log->Contains(
        "Cannot do manual update when both updateAutomatically and updateMode are true!"));
    EXPECT_EQ(Total(*fow, 16, 16), 255);
    fow->updateAutomatically = false;
    fow->ManualUpdate();  // one second: the fade clamps to the whole way
    EXPECT_EQ(Total(*fow, 16, 16), 0);
    Step(3);
    EXPECT_EQ(Total(*fow, 16, 16), 0);  // nothing runs without a manual pass
    // The playing flag belongs to the application, not the team, so it is switched back right
    // after the one refused call.
    eng::Application::SetPlaying(false);
    fow->ManualUpdate();
    eng::Application::SetPlaying(true);
    EXPECT_TRUE(log->Contains("Cannot do manual update when not playing!"));
}

TEST_F(FogTest, MultithreadedPassesMatchAndThePoolFollowsTheSetting) {
    FogOfWar* single = Team();
    FogOfWar* multi = Team();
    multi->team = 1;
    // Seven columns 4 units apart and five rows 5 apart, with one unit for each team at every
    // position, so both teams must arrive at the same picture.
    for (int i = 0; i < 30; ++i) {
        Unit(static_cast<float>(i % 7) * 4 - 12, static_cast<float>(i / 7) * 5 - 10, 3)->team = 0;
        Unit(static_cast<float>(i % 7) * 4 - 12, static_cast<float>(i / 7) * 5 - 10, 3)->team = 1;
    }
    multi->multithreaded = true;
    multi->threads = 20;
    // A budget this large keeps the time limit from splitting a pass, leaving the workers as the
    // difference between the two teams.
    multi->maxMillisecondsPerFrame = 1e9;
    // Waits for passes instead of a fixed number of frames, because how soon the workers finish
    // depends on the machine.
    EXPECT_TRUE(StepUntil([&] { return multi->compiledPasses() >= 3; }, 200, 0.1f));
    EXPECT_EQ(multi->threads, 8);
    EXPECT_TRUE(log->Contains("FogOfWar threads 20 is outside 2..8; using 8"));
    ASSERT_NE(multi->threadPool(), nullptr);
    EXPECT_EQ(single->totalValues(), multi->totalValues());
    // The lower bound: 1 is raised to 2 on the next frame, as 20 was lowered to 8.
    multi->threads = 1;
    Step(1, 0.1f);
    EXPECT_EQ(multi->threads, 2);
    multi->multithreaded = false;
    Step(1, 0.1f);
    // Turning the setting off drops the pool itself within a frame.
    EXPECT_EQ(multi->threadPool(), nullptr);
}

TEST_F(FogTest, TheTimeBudgetSpreadsAPassOverFrames) {
    FogOfWar* fow = Team();
    for (int i = 0; i < 5; ++i) Unit(static_cast<float>(i) * 3 - 6, 0, 1);
    // Even with no time left one unit is processed per frame, so a pass always advances: five
    // units need five frames, and the pass is compiled in the fifth.
    fow->maxMillisecondsPerFrame = 0;  // one unit per frame
    Step(1);
    EXPECT_EQ(fow->currentUnitProcessing(), 1);
    EXPECT_EQ(fow->compiledPasses(), 0);
    Step(4);
    EXPECT_EQ(fow->compiledPasses(), 1);
}

TEST_F(FogTest, QueriesAtAndBeyondTheEdges) {
    FogOfWar* fow = Team();
    // Full fog except for two opposite corners with values of their own, so a result shows which
    // pixel was read.
    std::vector<std::uint8_t> total(1024, 255);
    total[0] = 7;             // pixel (0, 0)
    total[31 + 31 * 32] = 9;  // pixel (31, 31)
    EXPECT_TRUE(fow->SetTotalFogValues(total));
    // Positions off the map are clamped to the nearest pixel, so the far lower left reads pixel
    // (0, 0) and the far upper right pixel (31, 31).
    EXPECT_EQ(fow->GetFogValue({-500, -500, 0}), 7);
    EXPECT_EQ(fow->GetFogValue({500, 500, 0}), 9);
    // An area that covers no pixel has no average; the answer is not-a-number, which callers must
    // test for before comparing.
    EXPECT_TRUE(std::isnan(fow->VisibilityOfArea(eng::Bounds({100, 100, 0}, {4, 4, 1}))));
    EXPECT_NEAR(fow->VisibilityOfArea(eng::Bounds({0, 0, 0}, {4, 4, 1})), 1.0f, 1e-6f);
    // Ten values against a map of 1024: both calls return false and log instead of copying a part.
    std::vector<std::uint8_t> wrong(10);
    EXPECT_FALSE(fow->GetTotalFogValues(wrong));
    EXPECT_FALSE(fow->SetCurrentFogValues(wrong));
    EXPECT_TRUE(log->Contains(
        "GetTotalFogValues cannot take null as parameter or arrays of different sizes"));
    EXPECT_TRUE(log->Contains(
        "SetCurrentFogValues cannot take null as parameter or arrays of different sizes"));
    EXPECT_EQ(fow->WorldPositionToFogPosition({0, 0, 0}), Vector2i(16, 16));
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(5), nullptr);
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(0), fow);
    // A disabled team is no longer found by its number, although the component still exists.
    fow->SetEnabled(false);
    EXPECT_EQ(FogOfWar::GetFogOfWarTeam(0), nullptr);
}

TEST_F(FogTest, BadSettingsAreClampedWithOneLineAndReinitializeResizes) {
    FogOfWar* fow = Team();
    // Each axis is clamped separately, 0 up to 1 and 9000 down to the limit, while a size that is
    // not a number falls back to 128.
    fow->mapResolution = {0, 9000};
    fow->mapSize = std::nanf("");
    fow->Reinitialize();
    EXPECT_EQ(fow->mapResolution, Vector2i(1, FogOfWar::kMaxResolution));
    EXPECT_EQ(fow->mapSize, 128.0f);
    EXPECT_TRUE(log->Contains("mapResolution (0, 9000)"));
    fow->mapResolution = {16, 8};
    fow->Reinitialize();
    EXPECT_EQ(fow->totalValues().size(), 128u);
    // The value array has its new size at once (16 x 8 = 128); the texture is checked after a
    // frame.
    Step(1);
    ASSERT_NE(fow->fogTexture, nullptr);
    EXPECT_EQ(fow->fogTexture->Width(), 16);
    EXPECT_EQ(fow->fogTexture->Height(), 8);
    Unit(std::nanf(""), 0);
    Step(2);
    EXPECT_TRUE(log->Contains("not a number"));
}

TEST_F(FogTest, TheMapManagersMessageReinitializesTheTeam) {
    FogOfWar* fow = Team();
    Unit(0, 0);
    Step(2, 0.1f);
    // Without cleared fog to begin with, the 255 after the message would prove nothing.
    ASSERT_EQ(Total(*fow, 16, 16), 0);
    // The method is found by name, so renaming it on the team would break the sender without a
    // compile error. It resets the fog before the call returns.
    EXPECT_TRUE(fow->Owner()->SendMessage("ReInitFog"));
    EXPECT_EQ(Total(*fow, 16, 16), 255);
}

TEST_F(FogTest, LineOfSightStopsAtA2DWall) {
    FogOfWar* fow = Team();
    FogOfWarUnit* u = Unit(0, 0, 10);
    u->lineOfSightMask = 1;  // layer 0
    eng::SceneObject* wall = eng::SceneObject::Create("Wall");
    // The wall is 1 wide and 20 high, covering x from 3.5 to 4.5. The point at x = 8 is inside the
    // radius of 10, so nothing but the wall can hide it.
    wall->GetTransform()->SetPosition({4, 0, 0});
    wall->AddComponent<eng::BoxCollider2D>()->SetSize({1, 20});
    Step(3, 0.1f);
    EXPECT_EQ(Total(*fow, 16 - 6, 16), 0);    // open side
    EXPECT_EQ(Total(*fow, 16 + 8, 16), 255);  // behind the wall
    EXPECT_NE(u->GetShape(*fow, fow->physics, fow->plane)->lineOfSight, nullptr);
    // Rays that all pass (the wall on another layer) leave no table: the circle is whole.
    u->lineOfSightMask = 1 << 3;
    EXPECT_EQ(u->GetShape(*fow, fow->physics, fow->plane)->lineOfSight, nullptr);
    u->lineOfSightMask = 0;
    Step(3, 0.1f);
    EXPECT_EQ(Total(*fow, 16 + 8, 16), 0);
    // Cells need 2-D physics.
    u->cellBased = true;
    // The shape is still returned, just without cells, and the unsupported mode is logged.
    EXPECT_EQ(u->GetShape(*fow, FogOfWarPhysics::Physics3D, fow->plane)->visibleCells, nullptr);
    EXPECT_TRUE(log->Contains("Physics3D is not supported with cells!"));
    u->lineOfSightMask = 1;
    Step(3, 0.1f);
    EXPECT_EQ(Total(*fow, 16 + 8, 16),
              127);  // the cell grid stops at the wall: seen before, so the ceiling
    EXPECT_EQ(Total(*fow, 16 - 6, 16), 0);
}

TEST_F(FogTest, CompositeOverTheCameraImage) {
    // A 24 x 24 orthographic view of the map: a grey image, black fog with a cleared circle, a
    // partial ring where the unit has been, blurred once.
    eng::SceneObject* camObj = eng::SceneObject::Create("Camera");
    camObj->GetTransform()->SetPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<eng::Camera>();
    cam->SetOrthographic(true);
    // The size is half the view's height, so the 32 units of the map fill the 24 x 24 target
    // exactly.
    cam->SetOrthographicSize(16);
    cam->SetBackgroundColor(eng::Color(0.8f, 0.7f, 0.5f, 1));
    auto target = eng::RenderTexture::Create(24, 24, 16);
    cam->SetTargetTexture(target);
    FogOfWar* fow = Team(camObj);
    fow->fogColor = eng::Color(0.1f, 0.1f, 0.2f, 1);
    fow->blurAmount = 1;
    fow->blurIterations = 1;
    fow->outsideFogStrength = 0.5f;
    FogOfWarUnit* u = Unit(-5, 0, 6);
    Step(3, 0.1f);
    // The first circle covers x from -11 to 1, the second from 0 to 12. What the second does not
    // reach fogs back to the partial ceiling and forms the ring.
    u->GetTransform()->SetPosition({6, 0, 0});
    Step(3, 0.1f);
    engine->Service<eng::RenderSystem>().RenderCamera(*cam);
    EXPECT_TRUE(test::MatchesGolden(*target, "fog_composite"));
}

TEST_F(FogTest, ChunksFollowTheObjectAndRememberTheirFog) {
    eng::SceneObject* o = eng::SceneObject::Create("FogCamera");
    FogOfWar* fow = Team(o);
    eng::SceneObject* ship = eng::SceneObject::Create("Ship");
    auto* chunks = o->AddComponent<FogOfWarChunkManager>();
    // The unit sits on the followed ship, so the cleared circle and the loaded chunk move
    // together.
    chunks->followTransform = eng::Handle<eng::Transform>(ship->GetTransform());
    auto* u = ship->AddComponent<FogOfWarUnit>();
    u->circleRadius = 3;
    ship->GetTransform()->SetPosition({1, 1, 0});
    Step(3, 0.1f);
    EXPECT_EQ(fow->GetFogValue({1, 1, 0}), 0);
    const Vector3i first = chunks->loadedChunk();
    ship->GetTransform()->SetPosition({40, 1, 0});  // two half-maps to the right
    Step(3, 0.1f);
    EXPECT_NE(chunks->loadedChunk(), first);
    // A chunk is 16 units, half the map, so the map spans two chunks a side and its centre lies on
    // the border between them: chunk 1 would give (1 + 1) x 16 = 32.
    EXPECT_EQ(fow->mapOffset.x, static_cast<float>(chunks->loadedChunk().x + 1) * 16);
    EXPECT_EQ(fow->GetFogValue({40, 1, 0}), 0);
    // With the unit off, nothing can clear the ground again, so lighter fog after the return must
    // come from memory.
    u->SetEnabled(false);
    ship->GetTransform()->SetPosition({1, 1, 0});
    Step(3, 0.1f);
    EXPECT_EQ(chunks->loadedChunk(), first);
    EXPECT_LE(fow->GetFogValue({1, 1, 0}), 127);  // remembered, faded to the ceiling at most
    // The same trip without memory: the chunk comes back fully fogged.
    chunks->rememberFog = false;
    ship->GetTransform()->SetPosition({40, 1, 0});
    Step(2, 0.1f);
    ship->GetTransform()->SetPosition({1, 1, 0});
    Step(2, 0.1f);
    EXPECT_EQ(fow->GetFogValue({1, 1, 0}), 255);
    EXPECT_EQ(chunks->CalculateBestChunk({0, 0, 25}).z, 2);  // depth layers 10 apart

    eng::SceneObject* odd = eng::SceneObject::Create("Odd");
    FogOfWar* wide = Team(odd);
    wide->mapResolution = {32, 16};
    odd->AddComponent<FogOfWarChunkManager>();
    Step(1);
    EXPECT_TRUE(log->Contains(
        "FogOfWarChunkManager requires FogOfWar Map Resolution to be square and a power of 2!"));
}

TEST_F(FogTest, EventsAndHideInFogReadTheirThresholds) {
    FogOfWar* fow = Team();
    eng::SceneObject* thing = eng::SceneObject::Create("Thing");
    auto* events = thing->AddComponent<FogOfWarEvents>();
    auto* hide = thing->AddComponent<HideInFog>();
    int entered = 0, exited = 0;
    events->onFogEnter.push_back([&] { ++entered; });
    events->onFogExit.push_back([&] { ++exited; });
    std::vector<std::uint8_t> total(1024, 255);
    // Changes the pixel under the object at the origin. The whole array is sent each time because
    // the team accepts just arrays of the map's size.
    auto setCentre = [&](std::uint8_t v) {
        total[16 + 16 * 32] = v;
        fow->SetTotalFogValues(total);
    };
    // An automatic pass would overwrite the values planted by hand.
    fow->updateAutomatically = false;
    struct Case {
        std::uint8_t value;
        bool inFog;    // events: below trunc(0.2 * 255) = 51
        bool visible;  // hide-in-fog: below 0.2, so only 0
    };
    // The order matters, since the callbacks fire on changes: 255 to 50 enters, 50 to 51 leaves
    // and 51 to 0 enters again, making two entries and one exit.
    for (Case c : {Case{255, false, false}, Case{50, true, false}, Case{51, false, false},
                   Case{0, true, true}}) {
        setCentre(c.value);
        Step(1);
        EXPECT_EQ(events->isInFog(), c.inFog) << int(c.value);
        EXPECT_EQ(hide->visible, c.visible) << int(c.value);
    }
    EXPECT_EQ(entered, 2);
    EXPECT_EQ(exited, 1);
    // Raised to 128, the threshold now lets a value of 100 count as visible, which the 0.2 before
    // did not.
    hide->minFogStrength = 128;
    setCentre(100);
    Step(1);
    EXPECT_TRUE(hide->visible);
    hide->team = 3;
    Step(1);
    EXPECT_TRUE(log->Contains("There is no Fog Of War team for team #3"));
}

}  // namespace
}  // namespace corvanta::fog

namespace corvanta::fog {
namespace {

TEST_F(FogTest, ClearFogLayersShowThroughAndTheBlurKeepsToItsEdges) {
    // A white square on layer 5 stands in fully fogged ground; with the clear-fog pass for that
    // layer it keeps its colour while the background beside it is fogged black.
    eng::SceneObject* camObj = eng::SceneObject::Create("Camera");
    camObj->GetTransform()->SetPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<eng::Camera>();
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(16);
    cam->SetBackgroundColor(eng::Color(0, 1, 0, 1));
    auto target = eng::RenderTexture::Create(16, 16, 16);
    cam->SetTargetTexture(target);
    FogOfWar* fow = Team(camObj);
    fow->clearFog = true;
    // The mask has one bit per layer, so this has to match the marker's layer 5.
    fow->clearFogMask = 1 << 5;
    eng::SceneObject* marker = eng::SceneObject::Create("Marker");
    marker->SetLayer(5);
    // Four pixels at 0.5 per unit make a square 8 units wide. The view is 32 units over 16 pixels,
    // 2 units each, so the square covers pixel (8, 8) and leaves (1, 8) to the background.
    auto tex = std::make_shared<eng::Texture2D>(4, 4, eng::Color(1, 1, 1, 1));
    marker->AddComponent<eng::SpriteRenderer>()->SetSprite(
        eng::Sprite::Create(tex, eng::Rect(0, 0, 4, 4), eng::Vector2(0.5f, 0.5f), 0.5f));
    Step(2, 0.1f);
    engine->Service<eng::RenderSystem>().RenderCamera(*cam);
    const eng::Color32 centre = target->GetPixel32(8, 8), side = target->GetPixel32(1, 8);
    // The background has no red, so full red can only be the marker; likewise the missing green at
    // the side shows that the fog covered it.
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(side.g, 0);

    // Clear on the left edge, fogged on the right: blurred, the left column stays clear instead
    // of taking in the far edge.
    auto fog = std::make_shared<eng::Texture2D>(8, 8, eng::TextureFormat::Alpha8);
    std::vector<std::uint8_t> bytes(64, 255);
    // Index y * 8 is the first pixel of each row, which makes the left column clear.
    for (int y = 0; y < 8; ++y) bytes[static_cast<std::size_t>(y * 8)] = 0;
    fog->LoadRawTextureData(bytes);
    fog->SetFilterMode(eng::FilterMode::Point);
    fog->SetWrapMode(eng::TextureWrapMode::Clamp);  // as the team's fog texture is
    FogOfWarBlur blur;
    auto out = blur.Apply(fog, {8, 8}, 1, 2, FogOfWarBlurType::Gaussian3);
    ASSERT_NE(out, fog);
    auto* rt = dynamic_cast<eng::RenderTexture*>(out.get());
    ASSERT_NE(rt, nullptr);
    // A blur that wrapped around would mix the 255 of the right edge into this column.
    EXPECT_LT(rt->GetPixel32(0, 4).a, 128);
    EXPECT_EQ(rt->GetPixel32(7, 4).a, 255);
    // With an amount of 0 the input texture itself comes back, with no copy made.
    EXPECT_EQ(blur.Apply(fog, {8, 8}, 0, 2, FogOfWarBlurType::Gaussian3), fog);
}

}  // namespace
}  // namespace corvanta::fog
