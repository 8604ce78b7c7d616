// The sound manager in a booted game: music from a real bundle built by the packer, the stored
// switches, UI sounds from package items, the mixer groups and their exposed volumes, and the
// same calls from a script.
#include <gtest/gtest.h>

#include "boot/LuaHelper.h"
#include "media/SoundManager.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/audio/AudioSystem.h"
#include "platform/engine/audio/AudioTestSupport.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Preferences.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/StageAudio.h"
#include "scripting/LuaManager.h"
#include "support/host/GameFixture.h"

namespace corvanta::test {
namespace {

namespace eng = platform::engine;
namespace ui = platform::ui;
using eng::AudioSystem;

// Builds a mono 16-bit WAV in memory. The frame count is the length times 22050, cut to a whole
// number: 0.1 s gives 2205 frames. The script test reads the same rate back as the clip's
// frequency.
std::string Wav(float seconds, double hz) {
    auto frames = static_cast<int>(seconds * 22050);
    auto bytes =
        Encode(Sine(frames, 1, 22050, hz, 0.5f), 1, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return {bytes.begin(), bytes.end()};
}

// The constructor only registers source files, and SetUp boots the game from them. GoogleTest runs
// the two in that order, so a new asset belongs in the constructor.
class SoundManagerTest : public GameTest {
  protected:
    SoundManagerTest() {
        // This patcher does no patching and reports the resources as ready at once, which lets the
        // boot go on.
        Source("lua/Update/Patcher.lua", R"(
            function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end)");
        Source("lua/Main.lua", "function Main() end");
        Source("sound/music/theme.wav", Wav(0.5f, 440));
        Source("sound/music/harbor.wav", Wav(0.5f, 660));
        Source("sound/fx/click.wav", Wav(0.1f, 880));
        // Both folders go into one bundle. A clip is then addressed as bundle, @, and the path
        // below sound/ without its extension, as in sound@music/theme.
        Source("bundles.json", R"({"lua": "lua", "bundles": [
            {"name": "sound", "files": ["sound/music/*.wav", "sound/fx/*.wav"]}]})");
    }
    // The checks sit here rather than in the constructor because a failed ASSERT in SetUp keeps
    // the test body from running, so Music() can dereference without a check of its own.
    void SetUp() override {
        Boot();
        sm = LuaHelper::GetSoundManager();
        ASSERT_NE(sm, nullptr);
        ASSERT_NE(sm->MainAudioSource(), nullptr);
    }
    eng::AudioSource& Music() { return *sm->MainAudioSource(); }
    // Counts over the list of started sounds, which keeps earlier entries, so expected numbers
    // build up within a test: click goes 0, 1, 2 in the effects test.
    std::size_t Starts(const std::string& clip) {
        std::size_t n = 0;
        for (const auto& r : AudioSystem::Current().Played()) n += r.clip == clip;
        return n;
    }
    // Loading takes frames, so this steps until the callback has delivered the clip. After 50
    // frames without one it records a failure and returns null, which the caller has to check.
    SoundManager::ClipHandle Click() {
        SoundManager::ClipHandle clip;
        sm->LoadAudioClip("sound@fx/click", [&](const SoundManager::ClipHandle& c) { clip = c; });
        EXPECT_TRUE(StepUntil([&] { return clip != nullptr; }, 50));
        return clip;
    }
    SoundManager* sm = nullptr;
};

TEST_F(SoundManagerTest, MusicLoopsOnTheMusicGroupAndStartsOnce) {
    ASSERT_EQ(sm->MixerGroups().size(), 5u);
    sm->PlayBacksound("sound@music/theme", 0);
    sm->PlayBacksound("sound@music/theme", 0);  // asked twice before the clip is there
    ASSERT_TRUE(StepUntil([&] { return Music().IsPlaying(); }, 50));
    EXPECT_EQ(Music().Clip()->Name(), "theme");
    EXPECT_TRUE(Music().Loop());
    EXPECT_EQ(Music().OutputAudioMixerGroup()->Path(), "Master/Music");
    // Gives a second start from the doubled request time to show up in the count below.
    Step(5);
    // Again, and by a path that merely contains the clip's name: already playing.
    sm->PlayBacksound("sound@music/theme", 0);
    // theme_remix contains theme, so this counts as already playing even though no bundle called
    // other was packed.
    sm->PlayBacksound("other@Music/theme_remix", 0);
    Step(5);
    EXPECT_EQ(Starts("theme"), 1u);
    // Folder and extension do not matter here, only that the path contains the playing clip's
    // name.
    EXPECT_TRUE(sm->IsBackSound("x/theme.ogg"));
    EXPECT_FALSE(sm->IsBackSound("sound@music/harbor"));
    EXPECT_EQ(sm->Get("sound@music/theme"), Music().Clip());

    // The last request wins, even when an earlier load finishes later.
    sm->PlayBacksound("sound@music/harbor", 0);
    // theme is cached by now while harbor still has to load, so harbor's clip can arrive after
    // this newer request and must then be dropped.
    sm->PlayBacksound("sound@music/theme", 0);
    Step(10);
    EXPECT_EQ(Music().Clip()->Name(), "theme");

    sm->StopBacksound();
    EXPECT_EQ(Music().Clip(), nullptr);
    EXPECT_FALSE(Music().IsPlaying());
    // A music load that finishes after the stop is not played.
    sm->PlayBacksound("sound@music/harbor", 0);
    sm->StopBacksound();
    // Without these frames the check below would pass before the load had a chance to finish.
    Step(10);
    EXPECT_EQ(Music().Clip(), nullptr);
}

TEST_F(SoundManagerTest, AClipThatDoesNotLoadLeavesTheMusicStopped) {
    bool called = false;
    sm->PlayBacksound("sound@music/nothing", 0);
    // A failed load never calls back, so callers cannot rely on the callback to learn of a
    // failure.
    sm->LoadAudioClip("nobundle@x/y", [&](const SoundManager::ClipHandle&) { called = true; });
    Step(20);
    EXPECT_FALSE(called);
    EXPECT_EQ(Music().Clip(), nullptr);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "SoundManager: no audio clip at sound@music/nothing"));
    EXPECT_EQ(sm->CachedClipCount(), 0u);
}

TEST_F(SoundManagerTest, TheEffectsSwitchSilencesWorldEffectsButNotUiSounds) {
    auto click = Click();
    ASSERT_NE(click, nullptr);
    sm->Add("click", click);
    sm->Add("click", eng::AudioClip::Create("other", 10, 1, 8000));  // the first one stays
    EXPECT_EQ(sm->Get("click"), click);

    // The switch is changed in the preferences alone, without telling the manager, so Play has to
    // read the stored value on each call.
    eng::Preferences::SetInt(SoundManager::kSoundEffectKey, 0);
    EXPECT_FALSE(SoundManager::CanPlaySoundEffect());
    EXPECT_TRUE(SoundManager::CanPlayBackSound());
    sm->Play(click, {1, 0, 0});
    EXPECT_EQ(Starts("click"), 0u);
    eng::Preferences::SetInt(SoundManager::kSoundEffectKey, 1);
    sm->Play(click, {1, 0, 0});
    EXPECT_EQ(Starts("click"), 1u);

    eng::Preferences::SetInt(SoundManager::kSoundEffectKey, 0);
    auto sound = std::make_shared<ui::PackageItem>();
    sound->package = "Common";
    sound->name = "click";
    sound->type = ui::PackageItem::Type::Sound;
    sound->audioClip = click;
    ui::PackageItems::Add(sound);
    auto image = std::make_shared<ui::PackageItem>();
    image->package = "Common";
    image->name = "button";
    image->type = ui::PackageItem::Type::Image;
    ui::PackageItems::Add(image);

    // World effects are still switched off here, so the second start shows that UI sounds ignore
    // that switch. The return value is the clip's length in seconds.
    EXPECT_FLOAT_EQ(sm->PlaySoundByUI("ui://Common/click", 0.5f, false), click->Length());
    EXPECT_EQ(Starts("click"), 2u);
    EXPECT_FLOAT_EQ(AudioSystem::Current().Played().back().volume, 0.5f);
    // An item of another type and an unknown name both give 0 and stay out of the cache, which is
    // why its count remains 1.
    EXPECT_EQ(sm->PlaySoundByUI("ui://Common/button", 1, false), 0.0f);
    EXPECT_EQ(sm->PlaySoundByUI("ui://Common/nothing", 1, false), 0.0f);
    EXPECT_EQ(sm->CachedUiSoundCount(), 1u);
    // The cached item serves until it is dropped or reloaded.
    sound->audioClip = nullptr;
    ui::PackageItems::RemovePackage("Common");
    // The entry is still cached, but it shares the item whose clip was just cleared, so the call
    // returns 0 and the count stays 1.
    EXPECT_EQ(sm->PlaySoundByUI("ui://Common/click", 1, false), 0.0f);
    EXPECT_EQ(sm->CachedUiSoundCount(), 1u);
    // Passing true forces a new lookup. The package is gone, so nothing is found and the old entry
    // is dropped.
    EXPECT_EQ(sm->PlaySoundByUI("ui://Common/click", 1, true), 0.0f);
    EXPECT_EQ(sm->CachedUiSoundCount(), 0u);
    ASSERT_NE(ui::StageAudio::Source(), nullptr);
    // Only the first UI call started a sound on this source; the earlier world effect is not
    // counted here.
    EXPECT_EQ(ui::StageAudio::Source()->OneShotCount(), 1);
    sm->StopSoundByUI();
    EXPECT_EQ(ui::StageAudio::Source()->OneShotCount(), 0);
}

TEST_F(SoundManagerTest, MixerGroupsAndTheExposedEffectVolumes) {
    auto mixer = sm->MixerGroups().front()->Mixer();
    sm->SwtichEff(false);
    EXPECT_FALSE(sm->GetBattleSoundEffectIsPlaying());
    for (const char* p : SoundManager::kExposedParameters) EXPECT_EQ(mixer->GetFloat(p), -80.0f);
    sm->SwtichEff(true);
    for (const char* p : SoundManager::kExposedParameters) EXPECT_EQ(mixer->GetFloat(p), 0.0f);
    // Music is muted through its source's volume, not through the mixer parameters that the
    // effects switch sets.
    sm->SwtichBGM(false);
    EXPECT_EQ(Music().Volume(), 0.0f);
    sm->SwtichBGM(true);
    EXPECT_EQ(Music().Volume(), 1.0f);

    auto* unit = eng::SceneObject::Create("ship");
    // The number indexes the five mixer groups, so 0 to 4 are valid. The object has no audio
    // source yet, and the call adds one.
    sm->SetOutputAudioMixer(unit, 3);
    ASSERT_NE(unit->GetComponent<eng::AudioSource>(), nullptr);
    EXPECT_EQ(unit->GetComponent<eng::AudioSource>()->OutputAudioMixerGroup()->Path(),
              "Master/Effect");
    EXPECT_THROW(sm->SetOutputAudioMixer(unit, 5), std::out_of_range);
    EXPECT_THROW(sm->SetOutputAudioMixer(unit, -1), std::out_of_range);
    EXPECT_EQ(unit->GetComponent<eng::AudioSource>()->OutputAudioMixerGroup()->Path(),
              "Master/Effect");
    auto* other = eng::SceneObject::Create("boat");
    EXPECT_THROW(sm->SetOutputAudioMixer(other, 9), std::out_of_range);
    // The index is checked before a source is added, so a rejected call leaves the object
    // unchanged.
    EXPECT_EQ(other->GetComponent<eng::AudioSource>(), nullptr);
}

TEST_F(SoundManagerTest, ScriptsDriveTheSameCalls) {
    auto& lua = *LuaHelper::GetLuaManager()->State();
    // got is a global because locals end with their chunk, and the second chunk has to read it.
    lua.DoString(R"(
        local sm = Corvanta.LuaHelper.GetSoundManager()
        got = nil
        sm:LoadAudioClip("sound@fx/click", function(clip) got = clip.name .. " " .. clip.frequency end)
        sm:PlayBacksound("sound@music/harbor")
    )",
                 "test");
    ASSERT_TRUE(StepUntil([&] { return Music().IsPlaying(); }, 50));
    // pcall turns the C++ exception into a Lua error value. If its text lacks the word outside,
    // the whole message lands in the result and shows up in the failed comparison.
    auto r = lua.DoString(R"(
        local sm = Corvanta.LuaHelper.GetSoundManager()
        sm:SwtichEff(false)
        local ok, err = pcall(function() sm:SetOutputAudioMixer(Corvanta.SceneObject.Create("u"), 7) end)
        return table.concat({got, tostring(sm:IsBackSound("harbor")), sm.MainAudioSource.clip.name,
            tostring(sm:GetBattleSoundEffectIsPlaying()), tostring(sm.SoundEffectIsPlaying),
            tostring(sm:CanPlayBackSound()), tostring(ok), tostring(err):match("outside") or err,
            sm.MainAudioSource.outputAudioMixerGroup.path}, "|")
    )",
                          "test");
    ASSERT_EQ(r.size(), 1u);
    // CanPlayBackSound stays true after SwtichEff(false), since the effects switch leaves the
    // music one alone.
    EXPECT_EQ(r[0].AsString(),
              "click 22050|true|harbor|false|false|true|false|outside|Master/Music");
}

}  // namespace
}  // namespace corvanta::test
