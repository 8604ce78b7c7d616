// VideoManager as scripts use it, over the video player and a clip made with FFmpeg: the ready
// and end callbacks in order, a second Play replacing the first, Stop, and no player at all.
#include <gtest/gtest.h>

#include "boot/HostLuaClasses.h"
#include "media/VideoManager.h"
#include "platform/device/VideoClip.h"
#include "platform/device/VideoPlayer.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Application.h"
#include "platform/lua/Lua.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::test {
namespace {

namespace eng = platform::engine;
using platform::device::VideoPlayer;

// Drives VideoManager through Lua snippets that share two globals: vm, the component under test,
// and seen, the list its callbacks append to. Panel sets up both, a test then plays clips written
// into the temporary directory, and Step moves the engine on so that the callbacks can come.
// Results are read back either as strings through Eval or from the mediaPlayer the manager works
// on. Clips are named by bare file name, so the streaming assets path has to point at the
// directory before a Play.
class VideoManagerTest : public EngineTest {
  protected:
    VideoManagerTest() {
        RegisterHostLuaClasses(lua);
        eng::Application::SetStreamingAssetsPath(dir.str());
        for (const char* name : {"intro.mp4", "outro.mp4"})
            EXPECT_EQ(MakeVideoClip((dir.path() / name).string(), 16, 16, 5, 10,
                                    [](int) { return 0x30A030u; }),
                      "");
    }
    // Gives the first value the chunk returns, as text, or an empty string when it returns
    // nothing; numbers and nil are therefore turned into strings inside the Lua code.
    std::string Eval(const std::string& code) {
        auto r = lua.DoString(code, "test");
        return r.empty() ? "" : r.front().AsString();
    }
    // The player goes on the object before the manager does, and each call rebinds vm and empties
    // seen, so callbacks are counted from zero.
    VideoManager* Panel(bool withPlayer) {
        auto* o = eng::SceneObject::Create("panel");
        if (withPlayer) o->AddComponent<VideoPlayer>();
        auto* vm = o->AddComponent<VideoManager>();
        lua.SetGlobal("vm", vm);
        Eval("seen = {}");
        return vm;
    }

    TempDir dir;
    platform::lua::LuaState lua;
};

TEST_F(VideoManagerTest, ReadyAndEndArriveInOrderAndASecondPlayReplacesTheFirst) {
    VideoManager* vm = Panel(true);
    Eval(R"(
        vm:Play("intro.mp4")
        vm:Play("outro.mp4")
        -- Set after Play, before the video is ready: still called.
        vm.onEndPrepare = function() seen[#seen + 1] = "prepared " .. tostring(vm.texture) end
        vm.onEndReached = function() seen[#seen + 1] = "ended" end
    )");
    Step(3);
    // A single entry, although Play ran twice: the replaced clip gives no ready callback of its
    // own. The nil shows that the texture is not there yet while the callback runs; it can be read
    // after the frame steps.
    EXPECT_EQ(Eval("return table.concat(seen, ',')"), "prepared nil");
    EXPECT_TRUE(vm->mediaPlayer()->IsPlaying());
    EXPECT_FALSE(vm->mediaPlayer()->loop);
    EXPECT_EQ(vm->mediaPlayer()->FileName(), "outro.mp4");
    EXPECT_EQ(Eval("return vm.texture.width .. 'x' .. vm.texture.height"), "16x16");
    Step(40);
    EXPECT_EQ(Eval("return table.concat(seen, ',')"), "prepared nil,ended");
    Eval("vm:SetFullSceen(true) vm:SetUIScale(0.5)");
    EXPECT_TRUE(vm->mediaPlayer()->fullScreen);
    EXPECT_FLOAT_EQ(vm->mediaPlayer()->uiScale, 0.5f);
}

TEST_F(VideoManagerTest, StopForgetsTheVideoAndPauseHoldsIt) {
    VideoManager* vm = Panel(true);
    Eval(R"(vm.onEndReached = function() seen[#seen + 1] = "ended" end  vm:Play("intro.mp4"))");
    Step(3);
    Eval("vm:Pause()");
    long shown = vm->mediaPlayer()->FramesShown();
    Step(30);
    // The count is taken after Pause, so 30 further steps must add no frame to it.
    EXPECT_EQ(vm->mediaPlayer()->FramesShown(), shown);
    Eval("vm:Stop()");
    EXPECT_EQ(vm->mediaPlayer()->FileName(), "");
    EXPECT_FALSE(vm->mediaPlayer()->IsOpen());
    EXPECT_EQ(Eval("return tostring(vm.texture)"), "nil");
    Step(30);
    // The end callback has been set since before Play, so an empty list after 30 steps means that
    // Stop ended the clip without reporting an end.
    EXPECT_EQ(Eval("return tostring(#seen)"), "0");
}

TEST_F(VideoManagerTest, AFailingCallbackIsLoggedAndTheVideoGoesOn) {
    Panel(true);
    Eval(R"(
        vm.onEndPrepare = function() error("prepare broke") end
        vm.onEndReached = function() seen[#seen + 1] = "ended" end
        vm:Play("intro.mp4"))");
    Step(40);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "prepare broke"));
    EXPECT_EQ(Eval("return table.concat(seen, ',')"), "ended");
}

TEST_F(VideoManagerTest, WithoutAPlayerNothingHappensAndTheTextureCannotBeRead) {
    Panel(false);
    // The first five calls must pass without raising an error, or the chunk would never get to its
    // return. Reading the texture does raise one, which pcall turns into false and a message;
    // match keeps just the wanted words and drops any position Lua puts in front.
    EXPECT_EQ(Eval(R"(
        vm.onEndPrepare = function() seen[#seen + 1] = "prepared" end
        vm:Play("intro.mp4") vm:Pause() vm:SetFullSceen(true) vm:SetUIScale(2) vm:Stop()
        local ok, err = pcall(function() return vm.texture end)
        return tostring(ok) .. " " .. tostring(err):match("no video player") )"),
              "false no video player");
    Step(5);
    EXPECT_EQ(Eval("return tostring(#seen)"), "0");
}

}  // namespace
}  // namespace corvanta::test
