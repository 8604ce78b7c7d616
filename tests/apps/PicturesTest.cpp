// What the runner shows: snapshots of the screen at given frames, and the desktop window driven
// through SDL's dummy video driver, with its input recorded as a timeline that plays back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/RunnerFixture.h"
#include "platform/engine/Engine.h"
#include "platform/engine/input/Input.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/system/Log.h"
#include "runner/DesktopWindow.h"
#include "runner/InputTimeline.h"
#include "runner/Runner.h"
#include "support/TestSupport.h"

using namespace corvanta;
namespace fs = std::filesystem;
namespace eng = corvanta::platform::engine;

namespace {

// A game of 48 x 24 pixels whose main camera clears to orange.
class PicturesTest : public test::RunnerGameTest {
  protected:
    // The variable has to be in the environment before SDL opens its video subsystem, and the last
    // argument, 1, replaces a value that is already set. The base constructor has run by now, so
    // the host is installed when Pack() checks the scene's components.
    PicturesTest() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        Source("bundles.json", R"({"lua": "lua", "copy": ["game.json", "Scenes"]})");
        Source("game.json", R"({"name": "pictures", "startScene": "Scenes/start.json",
                                "screen": {"width": 48, "height": 24}})");
        Source("Scenes/start.json", R"({"objects": [
            {"name": "GameManager", "components": [{"type": "Main"}]},
            {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera",
             "fields": {"backgroundColor": [1, 0.5, 0, 1], "orthographic": true}}]}]})");
        Source("lua/Update/Patcher.lua", kPatcher);
        Source("lua/Main.lua", "function Main() end");
        auto packed = Pack();
        // EXPECT, since gtest's ASSERT macros cannot be used in a constructor. A failed pack is
        // recorded, yet the test body still runs.
        EXPECT_TRUE(packed.ok) << packed.error;
    }
    // A file that cannot be opened yields no bytes rather than an exception, so callers must test
    // the optional before they use the image.
    static std::optional<eng::Image> ReadPng(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        return eng::Image::DecodePng(bytes);
    }
};

}  // namespace

TEST_F(PicturesTest, SnapshotsWriteTheScreenAtTheirFrames) {
    auto o = Options(5);
    // The later frame is listed first, so the run cannot count on an ascending list. Nothing in
    // the test makes the shots folder, so the run has to.
    o.snapshots = {{3, (dir.path() / "shots/three.png").string()},
                   {1, (dir.path() / "one.png").string()}};
    EXPECT_EQ(runner::Run(o), runner::kRunOk);
    for (const char* name : {"shots/three.png", "one.png"}) {
        auto png = ReadPng(dir.path() / name);
        ASSERT_TRUE(png) << name;
        EXPECT_EQ(png->width, 48);
        EXPECT_EQ(png->height, 24);
        // Red sits in the top byte and alpha in the lowest. The scene's [1, 0.5, 0, 1] becomes FF,
        // 80, 00, FF, as 0.5 * 255 = 127.5 rounds up to 128.
        EXPECT_EQ(png->GetPixel(10, 10), 0xFF8000FFu);  // the camera's orange
    }
    EXPECT_TRUE(log->Contains("snapshot of frame 3 written to"));

    // A frame the run never reaches is an error, and the run fails.
    o.snapshots = {{50, (dir.path() / "late.png").string()}};
    // The host starts up once per process, so nothing here may depend on scripts. The check rests
    // on the frame count, still 5, which is short of 50.
    EXPECT_EQ(runner::Run(o), runner::kRunFailed);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "late.png at frame 50: the run ended after 5"));
    EXPECT_FALSE(fs::exists(dir.path() / "late.png"));
}

// Only the first colon divides the text: "7:c:/x.png" is frame 7 and file "c:/x.png". The
// extension matches in either case and the path keeps its spelling. 99999999999999 fits a 64-bit
// long, so refusing it there takes a limit of the parser's own.
TEST(SnapshotOption, FrameColonPngFile) {
    struct Case {
        const char* text;
        long frame;  // 0: refused
        const char* file;
    };
    for (const Case c :
         {Case{"10:a.png", 10, "a.png"}, Case{"1:out/Shot.PNG", 1, "out/Shot.PNG"},
          Case{"7:c:/x.png", 7, "c:/x.png"}, Case{"a.png", 0, ""}, Case{"0:a.png", 0, ""},
          Case{"-3:a.png", 0, ""}, Case{"5:", 0, ""}, Case{"5:a.jpg", 0, ""},
          Case{"x:a.png", 0, ""}, Case{"99999999999999:a.png", 0, ""}}) {
        std::string error;
        auto parsed = runner::ParseSnapshot(c.text, error);
        if (c.frame == 0) {
            EXPECT_FALSE(parsed) << c.text;
            // Whatever the reason for a refusal, the message has to show the expected form.
            EXPECT_NE(error.find("FRAME:FILE.png"), std::string::npos) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text << ": " << error;
            EXPECT_EQ(parsed->first, c.frame);
            EXPECT_EQ(parsed->second, c.file);
        }
    }
}

// The test pushes no events, so it asks only that the recording exists and says nothing of its
// content.
TEST_F(PicturesTest, AWindowRunShowsTheScreenAndRecordsItsInput) {
    auto o = Options(4);
    o.window = true;
    o.recordFile = (dir.path() / "recorded.txt").string();
    EXPECT_EQ(runner::Run(o), runner::kRunOk);
    EXPECT_TRUE(log->Contains("Corvanta: window of 48x24 for a screen of 48x24"));
    EXPECT_TRUE(fs::exists(o.recordFile));
}

TEST_F(PicturesTest, WindowInputBecomesTouchesAndKeysAndPlaysBackFromItsRecording) {
    eng::Engine engine;
    std::string error;
    auto window = runner::DesktopWindow::Open("test", 48, 24, error);
    ASSERT_TRUE(window) << error;
    const fs::path recording = dir.path() / "input.txt";
    auto recorder = runner::InputRecorder::Open(recording.string(), error);
    ASSERT_TRUE(recorder) << error;

    // ASSERT leaves only the lambda, so a refused push is recorded and the test goes on. SDL
    // copies the event into its queue, hence a pointer to the parameter is enough.
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 4;  // window rows count from the top
    push(e);
    // SDL_Event is a union: without clearing it, the button's fields would show through in the key
    // event.
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    push(e);
    // The first argument is the time the recorder writes with these events; it comes back below as
    // down.time.
    ASSERT_TRUE(window->Pump(0.25, recorder.get()));
    engine.Step(0.05f);
    ASSERT_EQ(eng::Input::TouchCount(), 1);
    EXPECT_EQ(eng::Input::GetTouch(0).fingerId, 0);
    EXPECT_FLOAT_EQ(eng::Input::GetTouch(0).position.x, 10.0f);
    // Row 4 from the top of a 24-row window is 24 - 4 = 20 from the bottom. x is unchanged because
    // window and screen are equally wide.
    EXPECT_FLOAT_EQ(eng::Input::GetTouch(0).position.y, 20.0f);  // from the bottom
    EXPECT_TRUE(eng::Input::GetKeyDown(eng::KeyCode::Escape));

    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 30;
    e.motion.y = 12;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 30;
    e.button.y = 12;
    push(e);
    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
    push(e);
    e = {};
    e.type = SDL_QUIT;
    push(e);
    // All four events queued ahead of the quit must still be handled in this same call, or the
    // recording would lack them.
    EXPECT_FALSE(window->Pump(0.5, recorder.get()));  // closing the window ends the session
    auto screen = eng::RenderTexture::Create(48, 24, 0);
    window->Present(*screen);
    // Released before the file is read, so that no line the recorder still holds back is missing
    // from it.
    recorder.reset();

    // The recording is a timeline that --input plays back with the same events.
    auto timeline = runner::InputTimeline::Load(recording.string(), error);
    ASSERT_TRUE(timeline) << error;
    std::vector<std::string> kinds;
    for (const auto& ev : timeline->Events()) kinds.push_back(ev.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"down", "keydown", "move", "up", "keyup", "quit"}));
    const auto& down = timeline->Events()[0];
    EXPECT_DOUBLE_EQ(down.time, 0.25);
    EXPECT_FLOAT_EQ(down.x, 10.0f);
    EXPECT_FLOAT_EQ(down.y, 20.0f);
    EXPECT_EQ(timeline->Events()[1].key, static_cast<int>(eng::KeyCode::Escape));
    // Event 3 is the release. Row 12 of 24 is the middle and gives 12 from either edge, so it is
    // the press's 20 that shows the flip.
    EXPECT_FLOAT_EQ(timeline->Events()[3].y, 12.0f);
}
