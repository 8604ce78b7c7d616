// The video player on real clips made by FFmpeg: frames into the texture at the pace of game
// time, its events in order, looping, and files that do not open or are cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/device/VideoClip.h"
#include "platform/device/VideoPlayer.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::test {
namespace {

namespace eng = platform::engine;
using platform::device::VideoEvent;
using platform::device::VideoEventName;
using platform::device::VideoPlayer;

constexpr std::uint32_t kRed = 0xE02020, kBlue = 0x2020E0;

// Each test gets its own temporary folder as the streaming assets folder, so the bare file names
// given to Load are found there. The listener turns each event into its name in events, which lets
// a test compare the whole order at once.
class VideoPlayerTest : public EngineTest {
  protected:
    VideoPlayerTest() {
        eng::Application::SetStreamingAssetsPath(dir.str());
        // Ten frames at 10 fps: five red, then five blue.
        std::string error = MakeVideoClip((dir.path() / "clip.mp4").string(), 32, 32, 10, 10,
                                          [](int i) { return i < 5 ? kRed : kBlue; });
        EXPECT_EQ(error, "");
        player = eng::SceneObject::Create("screen")->AddComponent<VideoPlayer>();
        player->AddListener(
            [this](VideoPlayer&, VideoEvent e) { events.push_back(VideoEventName(e)); });
    }
    // The colour in the middle of the current frame, 0xRRGGBB.
    std::uint32_t Centre() const {
        // Pixel (16, 16) is the middle of the 32 by 32 clip. The texture is null until a first
        // frame has been shown, so a test must step that far before it calls this.
        eng::Color32 c = player->Texture()->GetPixel32(16, 16);
        return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
    // Lossy video coding shifts colours a little, so each channel may be off by up to 16. Red and
    // blue stay far apart: their red channels are 0xE0 and 0x20, a difference of 192.
    static bool Near(std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 255) -
                         static_cast<int>((b >> shift) & 255)) > 16)
                return false;
        return true;
    }

    TempDir dir;
    VideoPlayer* player = nullptr;
    std::vector<std::string> events;
};

TEST_F(VideoPlayerTest, PlaysFrameByFrameIntoItsTextureAndAnnouncesItsEnd) {
    ASSERT_TRUE(player->Load("clip.mp4"));
    EXPECT_TRUE(events.empty());  // opened on the next frame, never inside Load
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"Ready", "Started"}));
    EXPECT_EQ(player->Width(), 32);
    // Ten frames at 10 fps make 1 s; the tolerance is half a frame.
    EXPECT_NEAR(player->Duration(), 1.0, 0.05);
    Step();
    ASSERT_NE(player->Texture(), nullptr);
    EXPECT_EQ(events.back(), "FirstFrameReady");
    EXPECT_TRUE(Near(Centre(), kRed)) << std::hex << Centre();
    // Blue begins at frame 5, that is at 0.5 s, so 0.62 s lies inside the second blue frame.
    Step(30);  // 0.62 s into the clip
    EXPECT_TRUE(Near(Centre(), kBlue)) << std::hex << Centre();
    EXPECT_TRUE(player->IsPlaying());
    Step(25);
    EXPECT_EQ(events,
              (std::vector<std::string>{"Ready", "Started", "FirstFrameReady", "Finished"}));
    // A step is much shorter than the 0.1 s of a frame, so each of the ten frames gets its turn
    // and none is skipped.
    EXPECT_EQ(player->FramesShown(), 10);
    EXPECT_TRUE(player->IsFinished());
    EXPECT_FALSE(log->Contains(eng::LogLevel::Warning, "cut short"));
    // Played again from a finished state, it starts over.
    player->Play();
    Step(2);
    EXPECT_TRUE(Near(Centre(), kRed));
}

TEST_F(VideoPlayerTest, LoopsPausesAndWaitsForPlayWithoutAutoStart) {
    // Set before the first step, because the file is opened there: it then reports Ready but
    // neither Started nor a picture.
    player->autoStart = false;
    player->loop = true;
    player->Load("clip.mp4");
    Step(5);
    EXPECT_EQ(events, (std::vector<std::string>{"Ready"}));
    EXPECT_EQ(player->Texture(), nullptr);
    player->Play();
    Step(10);
    player->Pause();
    long shown = player->FramesShown();
    // Twenty steps would bring several new frames if the pause did not hold.
    Step(20);
    EXPECT_EQ(player->FramesShown(), shown);
    player->Play();
    // The count runs on across the loops: about ten frames a round gives some thirty, and 25
    // leaves a margin.
    Step(150);  // three times round
    EXPECT_GT(player->FramesShown(), 25);
    // Going round is not an end, so a looping clip must not announce Finished.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Finished"), 0);
}

TEST_F(VideoPlayerTest, FilesThatDoNotOpenOrAreCutShortSayWhy) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // player looks for it.
    std::ofstream(dir.path() / "text.mp4") << "this is not a video";
    // Matroska keeps playing up to a cut; its header still tells the whole length.
    ASSERT_EQ(MakeVideoClip((dir.path() / "whole.mkv").string(), 32, 32, 20, 10,
                            [](int) { return kRed; }, true),
              "");
    std::ifstream in(dir.path() / "whole.mkv", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir.path() / "cut.mkv", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    struct Case {
        const char* name;
        std::vector<std::string> events;
        eng::LogLevel level;
        const char* line;
    };
    // The cut clip has to stay last, since the frame counts checked after the loop belong to it.
    const Case cases[] = {
        {"missing.mp4", {"Error"}, eng::LogLevel::Error, "Video missing.mp4 cannot open"},
        {"text.mp4", {"Error"}, eng::LogLevel::Error, "Video text.mp4 cannot open"},
        {"cut.mkv",
         {"Ready", "Started", "FirstFrameReady", "Finished"},
         eng::LogLevel::Warning,
         "the file is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One player serves all the cases, so the events of the case before must go first.
        events.clear();
        player->Load(c.name);
        // Long enough for the whole 2 s clip, so the cut one has surely ended.
        Step(150);
        EXPECT_EQ(events, c.events);
        EXPECT_TRUE(log->Contains(c.level, c.line))
            << ::testing::PrintToString(log->Messages(eng::LogLevel::Error));
        EXPECT_FALSE(player->IsPlaying());
    }
    // Some frames came out before the cut, but not all 20 of the whole clip.
    EXPECT_GT(player->FramesShown(), 2);
    EXPECT_LT(player->FramesShown(), 20);
    EXPECT_FALSE(player->Load(""));
}

}  // namespace
}  // namespace corvanta::test
