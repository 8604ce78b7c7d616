/*
 * Exercises a UI widget that shows a 3D model inside a graph placeholder, from C++ and from Lua.
 * The fixture writes model templates and a UI package into a temporary directory, then places one
 * widget on the stage, and each test loads models into it by resource path. The tests follow a
 * model from load through replacement, failed loads and disposal, and end with a rendered picture
 * that checks clipping. Load callbacks are expected to have run by the time the loading call
 * returns, so results are checked straight after it.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "boot/HostComponents.h"
#include "boot/HostLuaClasses.h"
#include "core/AppConst.h"
#include "platform/engine/render/Golden.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/system/Application.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/UiFixture.h"
#include "ui_widgets/Ex3DHolder.h"
#include "ui_widgets/UiWidgetsLua.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
using platform::ui::UiPackage;

// A 20 x 20 holder at (10, 10) over built-in resources with two model templates.
class ModelHolderTest : public test::UiTest {
  protected:
    ModelHolderTest() {
        RegisterHostComponents();  // the widgets, and the building item a preview may carry
        // This flag is static and outlives the test, so the destructor puts the configured value
        // back. With it off, the models come from the template files written below.
        Ex3DHolder::bundleMode = false;
        eng::Application::SetDataPath(dir.str());
        // Model paths are relative to Resources and leave out the suffix: "Models/ship" is served
        // by Resources/Models/ship.prefab.json.
        std::filesystem::create_directories(dir.path() / "Resources" / "Models");
        std::ofstream(dir.path() / "Resources" / "Models" / "ship.prefab.json")
            << R"({"name":"Ship"})";
        std::ofstream(dir.path() / "Resources" / "Models" / "tower.prefab.json")
            << R"({"name":"Tower"})";
        // A building whose night look is the one shown in its template.
        std::ofstream(dir.path() / "Resources" / "Models" / "house.prefab.json")
            << R"({"name":"House","components":[{"type":"BuildingItem","fields":{
                  "dayObj":{"ref":"day"},"nightObj":{"ref":"night"}}}],
                  "children":[{"id":"day","name":"day","active":false},
                              {"id":"night","name":"night"}]})";
        // The graph child named "holder" is what the widget exposes as view->holder, checked below
        // before any test uses it.
        std::ofstream(dir.path() / "package.json") << R"({"name":"Models","items":[
            {"name":"Preview","extension":"Ex3DHolder","width":20,"height":20,
             "children":[{"type":"graph","name":"holder","width":20,"height":20}]}]})";
        EXPECT_TRUE(UiPackage::AddPackage(dir.str()));
        view = std::dynamic_pointer_cast<Ex3DHolder>(UiPackage::CreateObject("Models", "Preview"));
        EXPECT_TRUE(view && view->holder);
        view->SetPosition(10, 10);
        stage().Layer(0).AddChild(view);
    }
    ~ModelHolderTest() override { Ex3DHolder::bundleMode = AppConst::LuaBundleMode; }

    test::TempDir dir;
    std::shared_ptr<Ex3DHolder> view;
};

TEST_F(ModelHolderTest, SecondModelReplacesTheFirstAndPlacementFollowsTheCall) {
    eng::SceneObject* got = nullptr;
    view->SetModel("Models/ship", {1, 2, 3}, {0, 90, 0}, false,
                   [&](eng::SceneObject* o) { got = o; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got, view->Model());
    // The call passes scale and rotation but no position; a depth of 1000 is what the widget gives
    // a model until SetZ changes it.
    EXPECT_EQ(view->Model()->GetTransform()->LocalPosition().z, 1000.0f);
    EXPECT_FLOAT_EQ(view->ModelScale().z, 3.0f);
    // The handle can be asked about the first model after its replacement, when the raw pointer
    // may no longer be followed. Copying the wrapper pointer likewise keeps that object alive for
    // the Disposed() check.
    auto first = eng::Handle<eng::SceneObject>(got);
    auto firstWrapper = view->m_goWrapper;
    view->SetZ(-5);
    EXPECT_EQ(view->ModelPosition().z, -5.0f);

    // Right-to-left mirrors z only.
    stage().rightToLeft = true;
    // The flag is on only during this call, yet the scale read afterwards is still mirrored: {1,
    // 2, 3} becomes (1, 2, -3). The direction is therefore applied when the model is placed.
    view->SetModelFromResource("Models/tower", {1, 2, 3}, {0, 0, 0}, false, nullptr);
    stage().rightToLeft = false;
    EXPECT_NE(view->Model(), got);
    // Holds whether the old model is already destroyed or merely switched off.
    EXPECT_FALSE(first.Get() && first.Get()->ActiveSelf());
    EXPECT_TRUE(firstWrapper->Disposed());
    const auto s = view->ModelScale();
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.y, 2.0f);
    EXPECT_EQ(s.z, -3.0f);
    EXPECT_EQ(view->holder->NativeObject(), view->m_goWrapper.get());
    EXPECT_TRUE(view->m_goWrapper->stencilClip);
}

TEST_F(ModelHolderTest, ABuildingIsShownByDay) {
    view->SetModel("Models/house", {1, 1, 1}, {}, false, nullptr);
    ASSERT_TRUE(view->Model());
    auto* t = view->Model()->GetTransform();
    // The template has day inactive and night active, so both checks need the load to have swapped
    // them.
    EXPECT_TRUE(t->Find("day")->Owner()->ActiveSelf());
    EXPECT_FALSE(t->Find("night")->Owner()->ActiveSelf());
}

TEST_F(ModelHolderTest, MissingModelsKeepTheOldOne) {
    view->SetModel("Models/ship", {1, 1, 1}, {}, false, nullptr);
    auto* ship = view->Model();
    bool called = false;
    // Starts as the ship, so the null check below proves that the callback really delivered null.
    eng::SceneObject* got = ship;
    view->SetModel("Models/nothing", {1, 1, 1}, {}, false, [&](eng::SceneObject* o) {
        called = true;
        got = o;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "prefab=null load bundle fail:Models/nothing"));
    EXPECT_EQ(view->Model(), ship);
    // A missing built-in resource: nothing at all.
    called = false;
    view->SetModelFromResource("Models/nothing", {1, 1, 1}, {}, false,
                               [&](eng::SceneObject*) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(view->Model(), ship);

    view->Dispose();
    EXPECT_EQ(view->Model(), nullptr);
    EXPECT_FALSE(view->m_goWrapper);
    view->Dispose();  // twice is harmless
}

TEST_F(ModelHolderTest, ScriptsLoadAndPlaceTheModelByTheirNames) {
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    lua.SetGlobal("view", std::static_pointer_cast<platform::ui::UiObject>(view));
    // The second load fails, so the ship stays and the later lines act on it. That is why yaw
    // reads 45 from the first call, not the 0 passed with the missing model.
    lua.DoString(R"(
        local one = {x = 1, y = 1, z = 1}
        view:SetModel("Models/ship", one, {x = 0, y = 45, z = 0}, false, function(m) got = m.name end)
        view:SetModelWithCheck(one, {x = 0, y = 0, z = 0}, false, function(m) missing = (m == nil) end,
                               "Models/nothing", false, "")
        view:SetZ(-3)
        view.ModelScale = {x = 2, y = 2, z = 2}
        z, scale, yaw = view.ModelPosition.z, view.ModelScale.x, view.ModelEulerAngles.y
        view:ModelVisible(false)
        active = view.Model.activeSelf
        view:DisposeModel()
        gone = view.Model == nil
    )");
    EXPECT_EQ(lua.GetGlobal<std::string>("got"), "Ship(Clone)");
    EXPECT_TRUE(lua.GetGlobal<bool>("missing"));
    EXPECT_FLOAT_EQ(lua.GetGlobal<float>("z"), -3.0f);
    EXPECT_FLOAT_EQ(lua.GetGlobal<float>("scale"), 2.0f);
    EXPECT_NEAR(lua.GetGlobal<float>("yaw"), 45.0f, 1e-3);
    EXPECT_FALSE(lua.GetGlobal<bool>("active"));
    EXPECT_TRUE(lua.GetGlobal<bool>("gone"));
}

// A red sprite twice the holder's size: the stencil cuts it to the holder's 20 x 20.
TEST_F(ModelHolderTest, ModelIsClippedToTheHolder) {
    // Four texels at 4 per unit make a sprite one unit wide; the unit scale of 40 set below turns
    // that into 40 pixels against the holder's 20.
    view->SetModel("Models/ship", {1, 1, 1}, {}, false, [](eng::SceneObject* o) {
        auto tex = std::make_shared<eng::Texture2D>(4, 4, eng::Color(1, 0, 0, 1));
        o->AddComponent<eng::SpriteRenderer>()->SetSprite(
            eng::Sprite::Create(tex, eng::Rect(0, 0, 4, 4), {0.5f, 0.5f}, 4.0f));
    });
    view->m_goWrapper->unitScale = 40;
    view->m_goWrapper->Refresh();
    // The holder covers (10, 10) to (30, 30) of this 64 x 48 target, which leaves black around it
    // where any unclipped red would show.
    auto target = eng::RenderTexture::Create(64, 48, 24);
    target->ColorBuffer() = eng::Image(64, 48, 0x000000FF);
    stage().Render(*target);
    EXPECT_TRUE(test::MatchesGolden(*target, "ex3d_holder_clipped"));
}

}  // namespace
}  // namespace corvanta
