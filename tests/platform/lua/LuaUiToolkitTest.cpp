/*
 * Builds user interface from Lua and drives it from C++: a script creates components, puts them on
 * the stage and registers handlers, then the host taps the stage and steps frames. What the
 * handlers saw comes back through Lua globals, and errors raised in callbacks are looked up in the
 * engine log. The platform types must be registered on a started state before such a script can
 * run.
 */
#include <gtest/gtest.h>

#include "platform/engine/system/Screen.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/lua/PlatformLua.h"
#include "platform/ui/UiStage.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua {
namespace {

// The toolkit from Lua: a screen built by script, touched through the stage.
class LuaUiToolkitTest : public corvanta::test::EngineTest {
  protected:
    // The screen size is fixed before any script reaches the stage, because the touch positions in
    // the tests are worked out for 200 by 100.
    LuaUiToolkitTest() {
        engine::Screen::SetSize(200, 100);
        loader.SetSupportFolder(
            (corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(state);
        state.Start();
        RegisterPlatformLua(state);
    }
    LuaFileLoader loader;
    LuaState state;
};

TEST_F(LuaUiToolkitTest, ScriptsBuildScreensAndReceiveTheirEvents) {
    // The button covers x from 10 to 60 and y from 10 to 30, counted from the top. IsTouchOnUI
    // takes screen points counted from the bottom, so (20, 80) lies 100 - 80 = 20 below the top,
    // on the button. The point (150, 20) lies only on the panel, which fills the stage but does
    // not count as a hit.
    state.DoString(R"(
        local C = Corvanta
        local stage = C.UiStage.inst
        panel = C.UiComponent.New()
        panel:SetSize(200, 100)
        button = C.UiButton.New()
        button:SetSize(50, 20)
        button:SetPosition(10, 10)
        button.mode = 1
        panel:AddChild(button)
        stage:Layer(0):AddChild(panel)
        clicks, where = 0, nil
        button:OnClick(function(target, p) clicks = clicks + 1; where = p.x end)
        ticks = 0
        C.UiTimers.AddUpdate(function() ticks = ticks + 1 end)
        C.UiTimers.AddUpdate(function() error("timer boom") end)
        onUI = stage:IsTouchOnUI(Vector3.New(20, 80, 0))
        offUI = stage:IsTouchOnUI(Vector3.New(150, 20, 0))
        ok, why = pcall(function() button:On("onNothing", function() end) end)
    )",
                   "ui");
    // The script created the stage by reading UiStage.inst; the host only looks it up here and
    // would get null if that had not happened.
    ui::UiStage* stage = ui::UiStage::TryInstance();
    ASSERT_TRUE(stage);
    // Stage coordinates count from the top, so this point is inside the button and its x reaches
    // the handler as 20.
    stage->Tap({20, 15});
    Step(3);
    EXPECT_EQ(state.GetGlobal<int>("clicks"), 1);
    EXPECT_FLOAT_EQ(state.GetGlobal<float>("where"), 20.0f);
    EXPECT_TRUE(state.GetGlobal<bool>("onUI"));
    EXPECT_FALSE(state.GetGlobal<bool>("offUI"));
    EXPECT_FALSE(state.GetGlobal<bool>("ok"));
    // An unknown event name raises an error that names it, instead of adding a handler that would
    // never be called.
    EXPECT_NE(state.GetGlobal<std::string>("why").find("onNothing"), std::string::npos);
    // One tick for each of the three steps: the timer that fails beside it is logged and does not
    // hold the counter back.
    EXPECT_EQ(state.GetGlobal<int>("ticks"), 3);
    EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "timer boom"));
    // With mode set to 1 the tap also leaves the button selected, besides calling the click
    // handler.
    EXPECT_TRUE(state.DoString("return button.selected", "ui").front().AsBool());
}

// An engine texture shown whole in an image (a film's picture): the image takes its size.
TEST_F(LuaUiToolkitTest, AnImageShowsAnEngineTexture) {
    // The size is copied into locals before the texture is taken away, so the result does not
    // depend on what clearing does to it. Passing nil must be accepted without an error.
    auto r = state.DoString(R"(
        local image = Corvanta.UiImage.New()
        image:SetNativeTexture(Corvanta.Texture2D.New(48, 32))
        local w, h = image.width, image.height
        image:SetNativeTexture(nil)
        return string.format("%dx%d", w, h))",
                            "ui");
    EXPECT_EQ(r.at(0).AsString(), "48x32");
}

}  // namespace
}  // namespace corvanta::platform::lua
