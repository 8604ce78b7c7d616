// Clips decoded from real files of each format, and the mix measured at the sink: volumes,
// groups, loops, pauses, one-shots, resampling and the recorded WAV file.
#include <gtest/gtest.h>

#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/audio/AudioSystem.h"
#include "platform/engine/audio/AudioTestSupport.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::test {
namespace {

namespace eng = platform::engine;
using eng::AudioClip;
using eng::AudioSource;
using eng::AudioSystem;
using eng::SceneObject;

// Encodes half a second of a stereo sine into each format and decodes it again. Lossy formats
// cannot be compared sample by sample, so the test checks the length within a margin and the
// loudness through the RMS.
TEST(AudioClipTest, DecodesEachFormatItReads) {
    struct Case {
        const char* name;
        int format;
        int slack;  // frames a lossy encoder may add (its delay and padding)
    };
    const Case cases[] = {
        {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0},
        {"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2048},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 4096},
    };
    const int rate = 44100, frames = 22050;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = Encode(Sine(frames, 2, rate, 440, 0.5f), 2, rate, c.format);
        // An empty result means the encoder failed, which this keeps apart from a fault in
        // decoding.
        ASSERT_FALSE(bytes.empty());
        std::string error;
        auto clip = AudioClip::Decode(c.name, bytes, &error);
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->Name(), c.name);
        EXPECT_EQ(clip->Channels(), 2);
        EXPECT_EQ(clip->Frequency(), rate);
        // Lossless formats must return exactly 22050 frames. Lossy ones may lose up to 1200 or
        // gain up to their slack, so MP3 passes between 20850 and 26146.
        EXPECT_GE(clip->Samples(), frames - (c.slack ? 1200 : 0));
        EXPECT_LE(clip->Samples(), frames + c.slack);
        // A sine of amplitude 0.5 has an RMS of 0.354, whatever the format did to it.
        EXPECT_NEAR(Rms(clip->Data().data(), clip->Data().size()), 0.354, 0.03);
    }
}

TEST(AudioClipTest, RefusesWhatIsNotSound) {
    auto wav = Encode(Sine(1000, 1, 8000, 440, 0.5f), 1, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(300, 0x5A),
        std::vector<std::uint8_t>(wav.begin(), wav.begin() + 30),  // a header cut short
    };
    for (const auto& b : bad) {
        std::string error;
        EXPECT_EQ(AudioClip::Decode("bad", b, &error), nullptr);
        EXPECT_NE(error.find("not a playable audio file"), std::string::npos) << error;
    }
    // Cut inside its samples, a file keeps what comes before the cut.
    std::vector<std::uint8_t> cut(wav.begin(), wav.begin() + static_cast<long>(wav.size() / 2));
    auto clip = AudioClip::Decode("cut", cut);
    ASSERT_NE(clip, nullptr);
    // The 1000 samples take 2000 bytes, so half the file holds a little under 500 of them.
    EXPECT_GT(clip->Samples(), 400);
    EXPECT_LT(clip->Samples(), 1000);
}

// A clip of one constant value, so that what reaches the sink shows each gain plainly.
std::shared_ptr<AudioClip> Level(float value, float seconds, int rate = AudioSystem::kOutputRate,
                                 const char* name = "level") {
    // One channel, at the output rate unless told otherwise, so the default clip reaches the sink
    // without resampling.
    auto clip = AudioClip::Create(name, static_cast<int>(seconds * rate), 1, rate);
    std::vector<float> data(static_cast<std::size_t>(clip->Samples()), value);
    clip->SetData(data, 0);
    return clip;
}

class AudioMixTest : public EngineTest {
  protected:
    // The member initialiser of sink has already run when this body starts, so the pointer is
    // valid. It is shared with the audio system, and the tests read what was mixed through it.
    AudioMixTest() { AudioSystem::Current().AddSink(sink); }
    AudioSource* Source(std::shared_ptr<AudioClip> clip) {
        auto* s = SceneObject::Create("speaker")->AddComponent<AudioSource>();
        s->SetClip(std::move(clip));
        return s;
    }
    std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
};

TEST_F(AudioMixTest, VolumesGroupsAndMuteScaleTheSound) {
    // Decibels turn into gain as 10^(dB / 20), so -6.0206 dB halves the sound. Gains along the
    // group chain multiply: 0.5 * 0.5 * 0.5 = 0.125 when both the group and its parent are
    // lowered.
    struct Case {
        float volume;
        float groupDb;
        float parentDb;
        bool mute;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, false, 0.5f},      {0.5f, 0.0f, 0.0f, false, 0.25f},
        {1.0f, -6.0206f, 0.0f, false, 0.25f}, {1.0f, -6.0206f, -6.0206f, false, 0.125f},
        {1.0f, -80.0f, 0.0f, false, 0.0f},    {1.0f, 0.0f, 0.0f, true, 0.0f},
        {2.0f, 0.0f, 0.0f, false, 0.5f},  // volume is clamped to 1
    };
    for (const Case& c : cases) {
        auto mixer = eng::AudioMixer::Create("m");
        auto effects = mixer->AddGroup(mixer->Master(), "Effects");
        mixer->ExposeVolume("EffectsVolume", effects);
        ASSERT_TRUE(mixer->SetFloat("EffectsVolume", c.groupDb));
        mixer->Master().SetVolumeDb(c.parentDb);
        AudioSource* s = Source(Level(0.5f, 1.0f));
        s->SetVolume(c.volume);
        s->SetMute(c.mute);
        s->SetOutputAudioMixerGroup(effects);
        s->Play();
        // Emptied after Play but before stepping, so the buffer holds only frames of this case.
        // Nothing is mixed until Step runs.
        sink->data.clear();
        Step(3);
        ASSERT_GE(sink->Frames(), 2000u);
        // Every frame is checked, the first included, so a volume that faded in would fail.
        for (float v : sink->Left(0, sink->Frames())) ASSERT_NEAR(v, c.expected, 1e-4);
        // Without this the source would go on sounding and add to the next case.
        s->Stop();
    }
}

TEST_F(AudioMixTest, AClipEndsOrLoopsAndTwoSourcesAdd) {
    AudioSource* once = Source(Level(0.25f, 0.1f));
    AudioSource* looping = Source(Level(0.5f, 0.1f));
    looping->SetLoop(true);
    once->Play();
    looping->Play();
    Step(15);  // 0.3 s
    // Both clips last this many frames. Until then the mix is 0.25 + 0.5 = 0.75; afterwards only
    // the looping source is left at 0.5, and a gap at its loop points would show as a lower value.
    const std::size_t tenth = AudioSystem::kOutputRate / 10;
    auto left = sink->Left(0, sink->Frames());
    ASSERT_GE(left.size(), 3 * tenth - 2);
    EXPECT_NEAR(left[10], 0.75f, 1e-4);
    EXPECT_NEAR(left[tenth - 10], 0.75f, 1e-4);
    // Starting two frames late leaves room for rounding at the end of the clip.
    for (std::size_t i = tenth + 2; i < left.size(); ++i) ASSERT_NEAR(left[i], 0.5f, 1e-4) << i;
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_TRUE(looping->IsPlaying());
}

TEST_F(AudioMixTest, PauseHoldsThePlaceAndOneShotsPlayOnTopAtTheirOwnRate) {
    AudioSource* s = Source(Level(0.5f, 1.0f));
    s->Play();
    Step(5);
    float at = s->Time();
    EXPECT_NEAR(at, 0.1f, 0.001f);
    s->Pause();
    Step(5);
    EXPECT_FALSE(s->IsPlaying());
    // Five more steps passed while paused, and the position did not move.
    EXPECT_FLOAT_EQ(s->Time(), at);
    s->UnPause();
    // A one-shot at half the output rate lasts twice its frames; scaled by its volume scale.
    s->PlayOneShot(Level(0.2f, 0.05f, AudioSystem::kOutputRate / 2, "click"), 0.5f);
    // From here on, index 0 is the first frame of the one-shot.
    sink->data.clear();
    Step(5);
    auto left = sink->Left(0, sink->Frames());
    // The one-shot has 0.05 s at half the output rate and so fills a twentieth of a second of
    // output. Its level is 0.2 * 0.5 = 0.1 on top of the source's 0.5, hence 0.6 until it ends and
    // 0.5 after.
    const std::size_t twentieth = AudioSystem::kOutputRate / 20;
    EXPECT_NEAR(left[5], 0.6f, 1e-4);
    EXPECT_NEAR(left[twentieth - 5], 0.6f, 1e-4);
    EXPECT_NEAR(left[twentieth + 5], 0.5f, 1e-4);
    // Five steps are 0.1 s, twice the one-shot's length, so it has been removed while the source
    // plays on.
    EXPECT_EQ(s->OneShotCount(), 0);
    ASSERT_FALSE(AudioSystem::Current().Played().empty());
    EXPECT_EQ(AudioSystem::Current().Played().back().clip, "click");
    EXPECT_TRUE(AudioSystem::Current().Played().back().oneShot);
}

TEST_F(AudioMixTest, AClipPlayedAtAPointTakesItsObjectAlongWhenDone) {
    const std::size_t before = engine->ObjectCount();
    AudioSource* s = AudioSource::PlayClipAtPoint(Level(0.5f, 0.1f), {1, 2, 3}, 0.5f);
    ASSERT_NE(s, nullptr);
    // The call creates a scene object of its own to carry the source.
    EXPECT_EQ(engine->ObjectCount(), before + 1);
    Step(2);
    // Two steps are 0.04 s, still inside the 0.1 s clip. The level is 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(sink->Left(10, 11).at(0), 0.25f, 1e-4);
    Step(10);
    EXPECT_EQ(engine->ObjectCount(), before);
    // The source's removal leaves the mix silent rather than dangling.
    sink->data.clear();
    Step(2);
    for (float v : sink->data) ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioMixTest, TheWavFileHoldsTheMix) {
    TempDir dir;
    std::string path = (dir.path() / "mix.wav").string();
    std::string error;
    auto file = eng::WavFileSink::Open(path, AudioSystem::kOutputRate, 2, error);
    ASSERT_NE(file, nullptr) << error;
    // Added before any step, so the file and the capture sink receive the same frames and their
    // counts can be compared at the end.
    AudioSystem::Current().AddSink(file);
    auto bytes =
        Encode(Sine(48000, 1, 48000, 440, 0.5f), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AudioSource* s = Source(AudioClip::Decode("tone", bytes));
    s->Play();
    Step(25);  // 0.5 s
    // The header is right while the file is still being written.
    auto recorded = AudioClip::Decode("mix", ReadBytes(path));
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->Channels(), 2);
    EXPECT_EQ(recorded->Frequency(), AudioSystem::kOutputRate);
    // Half of the one-second tone has played: 0.5 * 48000 = 24000 frames. The mono tone goes into
    // both channels at full level, so the RMS stays at 0.354.
    EXPECT_NEAR(recorded->Samples(), 24000, 2);
    EXPECT_NEAR(Rms(recorded->Data().data(), recorded->Data().size()), 0.354, 0.005);
    EXPECT_EQ(file->FramesWritten(), static_cast<std::int64_t>(sink->Frames()));
    // Open does not create missing directories; it returns null and fills in the error.
    EXPECT_EQ(eng::WavFileSink::Open((dir.path() / "no/such/dir.wav").string(), 48000, 2, error),
              nullptr);
    EXPECT_NE(error.find("cannot write the audio file"), std::string::npos);
}

TEST(AudioMixerTest, GroupsUnderMasterInOrderAndExposedVolumes) {
    auto mixer = eng::AudioMixer::Create("m");
    auto music = mixer->AddGroup(mixer->Master(), "Music");
    auto fx = mixer->AddGroup(mixer->Master(), "Effects");
    auto army = mixer->AddGroup(*fx, "Army");
    std::vector<std::string> paths;
    for (const auto& g : mixer->FindMatchingGroups("Master")) paths.push_back(g->Path());
    // Groups come depth first and in the order they were added, so Army follows its parent
    // directly. Searching for "Master/Effects" gives that group and its child.
    EXPECT_EQ(paths, (std::vector<std::string>{"Master", "Master/Music", "Master/Effects",
                                               "Master/Effects/Army"}));
    EXPECT_EQ(mixer->FindMatchingGroups("Master/Effects").size(), 2u);
    mixer->ExposeVolume("ArmyVolume", army);
    // Setting a name that was not exposed fails and does not create it, as the empty GetFloat
    // shows.
    EXPECT_FALSE(mixer->SetFloat("Nothing", 1));
    EXPECT_FALSE(mixer->GetFloat("Nothing").has_value());
    EXPECT_TRUE(mixer->SetFloat("ArmyVolume", -12));
    EXPECT_EQ(mixer->GetFloat("ArmyVolume"), -12.0f);
    fx->SetVolumeDb(-6.0206f);
    // -6.0206 dB is 0.5 and -12 dB is 0.2512, so the parent's gain is included. The exposed value
    // read above is the group's own setting alone.
    EXPECT_NEAR(army->Gain(), 0.5f * 0.2512f, 1e-3);
    EXPECT_EQ(army->Mixer(), mixer);
    // A group held on after its mixer has gone stands alone.
    mixer.reset();
    // The group does not keep its mixer alive. Afterwards both the parent's part of the path and
    // its factor of 0.5 are gone, leaving 0.2512.
    EXPECT_EQ(army->Mixer(), nullptr);
    EXPECT_EQ(army->Path(), "Army");
    EXPECT_NEAR(army->Gain(), 0.2512f, 1e-3);
}

}  // namespace
}  // namespace corvanta::test
