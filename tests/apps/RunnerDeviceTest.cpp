// What a run records and what its device looks like: the mix written by --audio-out, measured,
// and the activity stand-in configured from game.json.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "apps/RunnerFixture.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioTestSupport.h"
#include "platform/engine/system/Log.h"
#include "runner/Runner.h"
#include "support/TestSupport.h"

namespace corvanta::test {
namespace {

namespace fs = std::filesystem;
namespace eng = platform::engine;

// A game whose main script plays a known tone once: one second of 440 Hz at amplitude 0.5.
class RunnerDeviceTest : public RunnerGameTest {
  protected:
    // Nothing is packed here: game.json differs from test to test, so Run() writes it and packs
    // afterwards.
    RunnerDeviceTest() {
        // One channel at 48000 samples a second, so 48000 samples last one second.
        auto tone =
            Encode(Sine(48000, 1, 48000, 440, 0.5f), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        Source("sound/tone.wav", std::string(tone.begin(), tone.end()));
        Source("bundles.json", R"({"lua": "lua", "copy": ["game.json", "Scenes"],
            "bundles": [{"name": "sound", "files": ["sound/tone.wav"]}]})");
        Source("Scenes/start.json",
               R"({"objects": [{"name": "GameManager", "components": [{"type": "Main"}]}]})");
        Source("lua/Update/Patcher.lua", kPatcher);
        // The clip is asked for as bundle name, "@", then the path without its extension. The
        // callback plays it once loaded, while the channel line is what the activity tests look
        // for in the log.
        Source("lua/Main.lua", R"(
            function Main()
                local sound = Corvanta.LuaHelper.GetSoundManager()
                sound:LoadAudioClip("sound@sound/tone", function(clip)
                    sound:Play(clip, Vector3.New(0, 0, 0))
                end)
                print_log("channel " .. SDKManager.currentChannel .. " " .. SDKManager.accountChannel)
            end)");
    }
    // game.json must be written before Pack(), which copies it into the game folder. The step is
    // shortened from the fixture's 0.05 s, so 100 frames * 0.02 s give two seconds. An empty
    // audioOut is passed by the tests that record nothing.
    int Run(const std::string& gameJson, const std::string& audioOut) {
        Source("game.json", gameJson);
        auto packed = Pack();
        EXPECT_TRUE(packed.ok) << packed.error;
        runner::RunOptions o = Options(100);  // two seconds
        o.fixedDt = 0.02f;
        o.audioOut = audioOut;
        return runner::Run(o);
    }
};

TEST_F(RunnerDeviceTest, TheRecordedMixHoldsTheToneOnceAtItsLevelAndPitch) {
    std::string wav = (dir.path() / "mix.wav").string();
    ASSERT_EQ(Run(R"({"startScene": "Scenes/start.json", "platform": "Linux"})", wav), 0);
    std::string error;
    auto mix = eng::AudioClip::Decode("mix", ReadBytes(wav), &error);
    ASSERT_NE(mix, nullptr) << error;
    ASSERT_EQ(mix->Channels(), 2);
    ASSERT_EQ(mix->Frequency(), 48000);
    // Samples are counted per channel: 96000 for two seconds. The step 0.02f is not exact in
    // binary, hence the small tolerance.
    EXPECT_NEAR(mix->Samples(), 2 * 48000, 2);
    const auto& d = mix->Data();
    // The data is interleaved, left at onset * 2 and right one further. A sine begins at zero, so
    // the first nonzero sample may lie just after the true start; the silence check below
    // therefore skips 10 more frames.
    std::size_t onset = 0;
    while (onset < d.size() / 2 && d[onset * 2] == 0.0f) ++onset;
    // These two checks keep the measurements below inside the data: a whole second must follow the
    // onset.
    ASSERT_LT(onset, 48000u) << "the tone never started";
    ASSERT_LE(onset + 48000, d.size() / 2);
    // Level: the tone's RMS on both sides; pitch: 880 zero crossings a second.
    EXPECT_NEAR(Rms(d.data() + onset * 2, 48000 * 2, 2), 0.354, 0.005);
    // A sine's RMS is its amplitude over the square root of 2: 0.5 / 1.4142 = 0.354.
    EXPECT_NEAR(Rms(d.data() + onset * 2 + 1, 48000 * 2, 2), 0.354, 0.005);
    // Counts sign changes between neighbouring left samples. A sine changes sign twice a period,
    // so 440 Hz gives 880 in the second measured.
    int crossings = 0;
    for (std::size_t i = onset + 1; i < onset + 48000; ++i)
        crossings += (d[i * 2 - 2] < 0) != (d[i * 2] < 0);
    EXPECT_NEAR(crossings, 880, 4);
    // Once: silence after the tone.
    EXPECT_EQ(Rms(d.data() + (onset + 48000 + 10) * 2, d.size() - (onset + 48000 + 10) * 2), 0.0);
}

struct ActivityCase {
    const char* name;
    const char* json;
    const char* line;
    eng::LogLevel level;
};

// gtest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// otherwise a failure would print the case as raw bytes.
void PrintTo(const ActivityCase& c, std::ostream* os) {
    *os << c.name;
}

// One run per case: the host's managers are process-wide, and each test has its own process.
class RunnerActivityTest : public RunnerDeviceTest,
                           public ::testing::WithParamInterface<ActivityCase> {};

// Every case must end with status 0, even the one whose expected line is an error: a missing
// activity does not stop the game.
TEST_P(RunnerActivityTest, TheActivityTakesItsChannel) {
    const ActivityCase& c = GetParam();
    EXPECT_EQ(Run(c.json, ""), 0);
    EXPECT_TRUE(log->Contains(c.level, c.line));
}

// "android.channel" wins over the top-level "channel": with both 9 and 1003 given, the script sees
// 9. The lambda turns each name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Games, RunnerActivityTest,
    ::testing::Values(
        ActivityCase{"ChannelFromGameJson",
                     R"({"startScene": "Scenes/start.json", "channel": 1003})",
                     "channel 1003 zentrik", eng::LogLevel::Info},
        ActivityCase{"OwnSettings", R"({"startScene": "Scenes/start.json", "channel": 1003,
                         "android": {"channel": 9, "accountChannel": "acct"}})",
                     "channel 9 acct", eng::LogLevel::Info},
        // Off Android, or on a device without the activity, the defaults hold.
        ActivityCase{"OffAndroid", R"({"startScene": "Scenes/start.json", "channel": 1003,
                         "platform": "IPhone"})",
                     "channel 0 zentrik", eng::LogLevel::Info},
        ActivityCase{"NoActivity",
                     R"({"startScene": "Scenes/start.json", "channel": 1003, "android": false})",
                     "ClassNotFoundException", eng::LogLevel::Error}),
    [](const ::testing::TestParamInfo<ActivityCase>& info) { return info.param.name; });

// The folder for the recording is not created on demand, and a channel that is no number is
// refused. Both end with the bad-input status.
TEST_F(RunnerDeviceTest, BadDeviceSettingsOrAnUnwritableRecordingStopTheRun) {
    EXPECT_EQ(Run(R"({"startScene": "Scenes/start.json", "android": {"channel": "x"}})", ""),
              runner::kRunBadInput);
    EXPECT_EQ(Run(R"({"startScene": "Scenes/start.json"})",
                  (dir.path() / "no/such/folder/mix.wav").string()),
              runner::kRunBadInput);
}

}  // namespace
}  // namespace corvanta::test
