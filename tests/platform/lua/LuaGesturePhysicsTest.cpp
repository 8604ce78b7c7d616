// The gesture package and 2-D physics as scripts use them: handlers called with their recogniser
// from real touches, queries against a real Box2D world, and the refusals of bad arguments.
#include <string>

#include "platform/engine/input/Input.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "platform/lua/PlatformLua.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua::test {
namespace {

using namespace corvanta::platform::engine;

// The loader is declared before the state, so the state is destroyed first, while the loader it
// was attached to still exists.
class LuaGesturePhysicsTest : public corvanta::test::EngineTest {
  protected:
    // The order matters: the loader is attached before the state starts, and the platform types
    // are registered before the setup chunk reads Corvanta.
    LuaGesturePhysicsTest() {
        loader.SetSupportFolder(
            (corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(state);
        state.Start();
        RegisterPlatformLua(state);
        // Both names are globals on purpose, because a local would end with this chunk and the
        // later chunks of a test could not reach it.
        state.DoString("C = Corvanta seen = {}", "setup");
    }
    // Gives only the first result, and an empty string when the chunk returns nothing, so scripts
    // join what they want to check into one string.
    std::string Text(const std::string& code) {
        auto r = state.DoString(code, "test");
        return r.empty() ? std::string() : r.front().AsString();
    }
    std::string ErrorOf(const std::string& code) {
        try {
            state.DoString(code, "test");
        } catch (const LuaException& e) {
            return e.Message();
        }
        return {};
    }

    LuaFileLoader loader;
    LuaState state;
};

TEST_F(LuaGesturePhysicsTest, ScriptHandlersFollowTheirRecognisers) {
    state.DoString(R"(
        local pan = C.PanRecognizer.New()
        pan:SetHandler(function(r)
            seen[#seen + 1] = string.format("%s %d %g", r.kind, r.state, r.delta.x)
        end)
        C.GestureManager.AddRecognizer(pan)
        local long = C.LongPressRecognizer.New()
        long:SetHandler(function(r) error("broken handler") end)
        C.GestureManager.AddRecognizer(long)
    )",
                   "test");
    // One drag over four frames: the touch down adds nothing to seen, moving from 100 to 130 gives
    // state 2 with delta 30, moving on to 150 gives state 4 with delta 20, and lifting in place
    // gives state 8 with delta 0. Each input is followed by a step so that it is handled in a
    // frame of its own.
    Input::TouchDown(0, {100, 100});
    Step();
    for (float x : {130.0f, 150.0f}) {
        Input::TouchMove(0, {x, 100});
        Step();
    }
    Input::TouchUp(0, {150, 100});
    Step();
    EXPECT_EQ(Text("return table.concat(seen, '; ')"), "Pan 2 30; Pan 4 20; Pan 8 0");

    Input::TouchDown(1, {400, 400});
    Step(40);  // the long press begins and its handler fails: logged, the frame goes on
    EXPECT_TRUE(log->Contains(LogLevel::Error, "LongPress gesture handler failed"));
}

TEST_F(LuaGesturePhysicsTest, QueriesSeeTheWorldAndBadArgumentsRaise) {
    // The box is 4 by 2 around (0, -2), so it covers x from -2 to 2 and y from -3 to -1. The ray
    // going down from y = 5 meets the top edge at y = -1, a distance of 6; the ray at x = 10
    // passes beside it, and the point (1, -2) lies inside.
    SceneObject* rock = SceneObject::Create("Rock");
    rock->GetTransform()->SetPosition({0, -2, 0});
    rock->AddComponent<BoxCollider2D>()->SetSize({4, 2});
    EXPECT_EQ(Text(R"(
        local hit = C.Physics2D.Raycast(Vector2.New(0, 5), Vector2.New(0, -1), 20)
        local miss = C.Physics2D.Raycast(Vector2.New(10, 5), Vector2.New(0, -1))
        local inside = C.Physics2D.OverlapPoint(Vector2.New(1, -2))
        return string.format("%s %.2f %s %s %d", hit.collider.name, hit.distance,
            tostring(miss), inside.name, #C.Physics2D.OverlapAreaAll(Vector2.New(-5, -5),
            Vector2.New(5, 5)))
    )"),
              "Rock 6.00 nil Rock 1");

    // Each message is only a fragment, so the full wording may change as long as the reason stays
    // in it. In Lua 0/0 is NaN, which stands here for a coordinate that is not finite.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"C.Physics2D.Raycast(Vector2.New(0/0, 0), Vector2.New(0, -1))", "finite"},
        {"C.Physics2D.Raycast(Vector2.New(0, 0), Vector2.New(0, -1), -1)", "non-negative"},
        {"C.Physics2D.IgnoreLayerCollision(3, 40)", "layer 40 out of range"},
        {"C.TapRecognizer.New().maxMovement = -1", "must not be negative"},
        {"C.PanRecognizer.New():SetTouchRange(2, 1)", "touch range"},
    };
    // Code that raises nothing makes ErrorOf return an empty string, in which no fragment is
    // found, so a missing refusal fails the check too.
    for (const Case& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code;
}

}  // namespace
}  // namespace corvanta::platform::lua::test
