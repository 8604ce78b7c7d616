#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "boot/HostLuaClasses.h"
#include "core/AppConst.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/render/Golden.h"
#include "platform/engine/render/Mesh.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/EngineComponents.h"
#include "platform/engine/system/Application.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/UiFixture.h"
#include "ui_widgets/RenderImage.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
namespace ui = platform::ui;

// A 16 x 16 view: an orthographic camera seeing one unit either side, and a white quad model
// half a unit wide that sits 5 units in front of it.
class RenderImageTest : public test::UiTest {
  protected:
    RenderImageTest() {
        eng::RegisterEngineComponents();
        RenderImage::bundleMode = false;
        eng::Application::SetDataPath(dir.str());
        const auto res = dir.path() / "Resources" / "View";
        std::filesystem::create_directories(res);
        std::ofstream(res / "cam.prefab.json") << R"({"name":"ViewCam","components":[
            {"type":"Camera","fields":{"orthographic":true,"orthographicSize":1,
             "backgroundColor":[0,0,0,0]}}]})";
        std::ofstream(res / "box.prefab.json") << R"({"name":"Box","position":[0.25,0,5],
            "scale":[0.5,0.5,1],"components":[
            {"type":"MeshFilter","fields":{"mesh":{"asset":"Quad","type":"Mesh"}}},
            {"type":"MeshRenderer"}]})";
        // Models whose animator sits on child 1 -> child 2, as the game's templates have it: the
        // integer "state" 1 leads from "Idle" to "Show" (played through in a tenth of a second,
        // or barely started) or to "Wave" (not a show).
        const char* controllers[][2] = {{"fast", R"("Show","speed":10)"},
                                        {"slow", R"("Show","speed":0.01)"},
                                        {"wave", R"("Wave","speed":10)"}};
        for (const auto& [name, state] : controllers) {
            std::ofstream(res / (std::string(name) + ".controller.json"))
                << R"({"parameters":[{"name":"state","type":"int"}],"states":[
                {"name":"Idle","transitions":[{"to":")"
                << std::string(state).substr(1, std::string(state).find('"', 1) - 1)
                << R"(","conditions":[{"parameter":"state","mode":"equals","threshold":1}]}]},
                {"name":)"
                << state << "}]}";
            std::ofstream(res / (std::string("hero_") + name + ".prefab.json"))
                << R"({"name":"Hero","children":[{"name":"a"},{"name":"body","children":[
                {"name":"x"},{"name":"y"},{"name":"anim","components":[{"type":"Animator",
                "fields":{"controller":{"asset":"View/)"
                << name << R"(","type":"AnimatorController"}}}]}]}]})";
        }
        holder = std::make_shared<ui::UiGraph>();
        holder->SetSize(16.7f, 16.2f);
    }
    ~RenderImageTest() override { RenderImage::bundleMode = AppConst::LuaBundleMode; }

    std::unique_ptr<RenderImage> View() {
        auto view = std::make_unique<RenderImage>(*holder);
        eng::SceneObject* cam = nullptr;
        view->InitCamera("View/cam", [&](eng::SceneObject* o) { cam = o; });
        EXPECT_TRUE(cam);
        return view;
    }

    test::TempDir dir;
    std::shared_ptr<ui::UiGraph> holder;
};

TEST_F(RenderImageTest, DrawsItsModelsIntoOneTextureWhileOnStage) {
    auto view = View();
    ASSERT_TRUE(view->camera());
    EXPECT_EQ(view->camera()->CullingMask(), 1 << RenderImage::RENDER_LAYER);
    EXPECT_FALSE(view->camera()->Owner()->ActiveSelf());  // off stage: inactive, no texture
    EXPECT_FALSE(view->renderTexture());
    ASSERT_TRUE(view->modelRoot());
    EXPECT_EQ(view->modelRoot()->Owner()->Name(), "model_root");

    eng::SceneObject* box = nullptr;
    view->AddModelAt("View/box", 2, [&](eng::SceneObject* o) { box = o; });
    ASSERT_TRUE(box);
    EXPECT_EQ(view->ModelAt(2), box);

    stage().Layer(0).AddChild(holder);
    auto texture = view->renderTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 16);  // the holder's size, truncated
    EXPECT_EQ(view->Image()->texture->Native(), texture);
    EXPECT_TRUE(test::MatchesGolden(*texture, "render_image_box"));
    EXPECT_EQ(box->Layer(), 0);  // back off the render layer after drawing

    // Each frame draws again: a moved model shows where it now is.
    box->GetTransform()->SetLocalPosition({-0.5f, 0, 5});
    Step();
    EXPECT_GT(texture->GetPixel32(4, 8).a, 200);
    EXPECT_EQ(texture->GetPixel32(12, 8).a, 0);

    // Off the stage and back: the same texture.
    holder->RemoveFromParent();
    EXPECT_FALSE(view->camera()->Owner()->ActiveSelf());
    stage().Layer(0).AddChild(holder);
    EXPECT_EQ(view->renderTexture(), texture);

    // A new model in a filled slot replaces the old; removing an empty slot does nothing.
    eng::Handle<eng::SceneObject> old = box;
    view->AddModelAt("View/box", 2, nullptr);
    Step();
    EXPECT_FALSE(old.Get());
    EXPECT_TRUE(view->ModelAt(2));
    view->RemoveModelAt(4);

    // The camera object, models and all, outlives a scene load.
    engine->NewScene("Next");
    Step();
    ASSERT_TRUE(view->camera());
    EXPECT_TRUE(view->ModelAt(2));

    std::weak_ptr<eng::RenderTexture> weak = texture;
    texture.reset();
    view->Dispose();
    view->Dispose();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(view->camera());
    EXPECT_FALSE(view->Image());
}

TEST_F(RenderImageTest, BadInputIsReportedAndBuildsNothing) {
    auto view = View();
    struct Case {
        const char* uri;
        int index;
        const char* line;
    };
    for (const Case& c :
         {Case{"View/box", 6, "model slot 6 is not in 0..5"}, Case{"View/box", -1, "model slot -1"},
          Case{"View/missing", 0, "the model \"View/missing\" did not load"}}) {
        bool called = false;
        eng::SceneObject* got = reinterpret_cast<eng::SceneObject*>(1);
        view->AddModelAt(c.uri, c.index, [&](eng::SceneObject* o) {
            called = true;
            got = o;
        });
        EXPECT_TRUE(called) << c.line;
        EXPECT_EQ(got, nullptr) << c.line;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, c.line)) << c.line;
    }
    for (int i = 0; i < RenderImage::kSlots; ++i) EXPECT_FALSE(view->ModelAt(i));

    // A camera that does not load gives none and builds nothing.
    RenderImage other(*holder);
    bool called = false;
    other.InitCamera("View/none", [&](eng::SceneObject* o) {
        called = true;
        EXPECT_EQ(o, nullptr);
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(other.modelRoot());

    // Render sizes of 0 or past 8192 give no texture and one line each, nothing drawn.
    for (float side : {0.0f, 9000.0f}) {
        auto g = std::make_shared<ui::UiGraph>();
        g->SetSize(side, 8);
        RenderImage bad(*g);
        bad.InitCamera("View/cam", nullptr);
        stage().Layer(0).AddChild(g);
        EXPECT_FALSE(bad.renderTexture()) << side;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "RenderImage: no render texture"));
        Step();
        g->RemoveFromParent();
    }
}

// The scripts' names: the view, its slots, its read-only properties, and callbacks that fail.
TEST_F(RenderImageTest, ScriptsDriveTheViewByItsLuaNames) {
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    stage().Layer(0).AddChild(holder);
    lua.SetGlobal("holder", std::static_pointer_cast<ui::UiObject>(holder));
    lua.SetGlobal("image", std::static_pointer_cast<ui::UiObject>(std::make_shared<ui::UiImage>()));
    lua.DoString(R"(
        view = RenderImage.New(holder)
        notGraph = RenderImage.New(image)
        view:InitCamera("View/cam", function(cam) camName = cam.name end)
        view:AddModelAt("View/hero_fast", 1, function(m) modelName = m.name; model = m end)
        view:AddModelAt("View/missing", 2, function(m) missing = (m == nil) end)
        view:AddModelAt("View/box", 3, function(m) error("callback fails") end)
        root, mask = view.modelRoot.name, view.camera.cullingMask
        view:SetModelState(1)
        view:isOver()
        state = model.transform:GetChild(1):GetChild(2):GetComponent("Animator"):GetInteger("state")
        view:RemoveModelAt(1)
        view:RemoveAllModel()
        view:Dispose()
        view:Dispose()
    )");
    EXPECT_TRUE(lua.GetGlobal<bool>("notGraph") == false);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "RenderImage.New needs a graph placeholder"));
    EXPECT_EQ(lua.GetGlobal<std::string>("camName"), "ViewCam(Clone)");
    EXPECT_EQ(lua.GetGlobal<std::string>("modelName"), "Hero(Clone)");
    EXPECT_TRUE(lua.GetGlobal<bool>("missing"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "callback fails"));
    EXPECT_EQ(lua.GetGlobal<std::string>("root"), "model_root");
    EXPECT_EQ(lua.GetGlobal<int>("mask"), 1 << RenderImage::RENDER_LAYER);
    EXPECT_EQ(lua.GetGlobal<int>("state"), 1);
}

eng::Animator* AnimatorOf(eng::SceneObject* model) {
    return model->GetTransform()->GetChild(1)->GetChild(2)->Owner()->GetComponent<eng::Animator>();
}

TEST_F(RenderImageTest, ModelStatesPlayAtOneOfTwoSpeedsAndFinishedShowsGoBack) {
    auto view = View();
    stage().Layer(0).AddChild(holder);  // on the stage, so the camera object and models run
    const char* kinds[] = {"fast", "fast", "slow", "wave", "fast", "slow"};
    for (int i = 0; i < RenderImage::kSlots; ++i)
        view->AddModelAt(std::string("View/hero_") + kinds[i], i, nullptr);
    // The slots are six: a seventh model is refused and the six stay.
    eng::SceneObject* seventh = reinterpret_cast<eng::SceneObject*>(1);
    view->AddModelAt("View/hero_fast", 6, [&](eng::SceneObject* o) { seventh = o; });
    EXPECT_EQ(seventh, nullptr);
    for (int i = 0; i < RenderImage::kSlots; ++i) ASSERT_TRUE(view->ModelAt(i)) << i;

    // Every model gets the state; each plays at 1.1 or 0.85, drawn per model, so over a few
    // rounds both speeds turn up.
    std::set<float> speeds;
    for (int round = 0; round < 20; ++round) {
        view->SetModelState(1);
        for (int i = 0; i < RenderImage::kSlots; ++i) {
            auto* a = AnimatorOf(view->ModelAt(i));
            EXPECT_EQ(a->GetInteger("state"), 1);
            speeds.insert(a->Speed());
        }
    }
    EXPECT_EQ(speeds, (std::set<float>{0.85f, 1.1f}));

    // Only shows that have played through go back to 0; a slow show and another state stay.
    Step(10, 0.05f);
    ASSERT_TRUE(AnimatorOf(view->ModelAt(0))->GetCurrentAnimatorStateInfo(0).IsName("Show"));
    view->isOver();
    const int expected[] = {0, 0, 1, 1, 0, 1};
    for (int i = 0; i < RenderImage::kSlots; ++i)
        EXPECT_EQ(AnimatorOf(view->ModelAt(i))->GetInteger("state"), expected[i]) << kinds[i];

    // A model without that structure is passed over.
    view->AddModelAt("View/box", 0, nullptr);
    view->isOver();
}

// An atlas region of a 16 x 8 texture: pixels (8, 0)..(16, 4) from the top, shown 8 x 4.
TEST_F(RenderImageTest, ImageUvRectsFollowTheAtlasRegion) {
    auto tex = std::make_shared<eng::Texture2D>(16, 8, eng::Color(1, 1, 1, 1));
    ui::UiImage image;
    image.SetTexture(std::make_shared<ui::UiTexture>(tex, ui::UiRect{8, 0, 8, 4}));
    ASSERT_EQ(image.Width(), 8);
    const ui::UiRect u = image.texture->UvRect();  // (0.5, 0.5) .. (1, 1)
    std::array<eng::Vector2, 4> uv;
    struct Case {
        ui::UiRect local;
        float xMin, yMin, xMax, yMax;
    };
    for (const Case& c : {Case{{0, 0, 8, 4}, u.x, u.y, u.x + u.width, u.y + u.height},
                          Case{{4, 0, 4, 2}, 0.75f, 0.75f, 1.0f, 1.0f},       // top-right quarter
                          Case{{-4, -4, 40, 40}, 0.5f, 0.5f, 1.0f, 1.0f}}) {  // clipped
        const ui::UiRect r = RenderImage::GetImageUVRect(image, c.local, uv);
        EXPECT_FLOAT_EQ(r.x, c.xMin);
        EXPECT_FLOAT_EQ(r.y, c.yMin);
        EXPECT_FLOAT_EQ(r.x + r.width, c.xMax);
        EXPECT_FLOAT_EQ(r.y + r.height, c.yMax);
        EXPECT_FLOAT_EQ(uv[1].y, c.yMax);
        EXPECT_FLOAT_EQ(uv[3].x, c.xMax);
    }
    // A nine-slice picture of 10 x 10 (borders: 2 left and right, 1 top, 3 bottom) shown
    // 20 x 20: rectangles are measured in its centre cell, (0.2, 0.3) .. (0.8, 0.9).
    ui::UiImage sliced;
    sliced.SetTexture(std::make_shared<ui::UiTexture>(
        std::make_shared<eng::Texture2D>(10, 10, eng::Color(1, 1, 1, 1))));
    sliced.SetSize(20, 20);
    sliced.scale9Grid = ui::UiRect{2, 1, 6, 6};
    for (const Case& c : {Case{{2, 1, 16, 16}, 0.2f, 0.3f, 0.8f, 0.9f},     // the centre
                          Case{{2, 5, 8, 8}, 0.2f, 0.45f, 0.5f, 0.75f},     // part of it
                          Case{{0, 0, 20, 20}, 0.2f, 0.3f, 0.8f, 0.9f}}) {  // borders clamp
        const ui::UiRect r = RenderImage::GetImageUVRect(sliced, c.local, uv);
        EXPECT_NEAR(r.x, c.xMin, 1e-5);
        EXPECT_NEAR(r.y, c.yMin, 1e-5);
        EXPECT_NEAR(r.x + r.width, c.xMax, 1e-5);
        EXPECT_NEAR(r.y + r.height, c.yMax, 1e-5);
    }

    // A region stored turned: the same corners, turned within the region.
    ui::UiImage turned;
    turned.SetTexture(std::make_shared<ui::UiTexture>(tex, ui::UiRect{8, 0, 8, 4}, true));
    std::array<eng::Vector2, 4> plain, rotated;
    RenderImage::GetImageUVRect(image, {0, 0, 8, 4}, plain);
    RenderImage::GetImageUVRect(turned, {0, 0, turned.Width(), turned.Height()}, rotated);
    auto expect = plain;
    ui::UiTexture::RotateUV(expect, turned.texture->UvRect());
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(rotated[i].x, expect[i].x) << i;
        EXPECT_FLOAT_EQ(rotated[i].y, expect[i].y) << i;
    }
}

TEST_F(RenderImageTest, BackgroundIsAFullScreenQuadOfTheImages) {
    auto view = View();
    auto red = std::make_shared<eng::Texture2D>(4, 4, eng::Color(1, 0, 0, 1));
    auto image = std::make_shared<ui::UiImage>();
    image->SetTexture(std::make_shared<ui::UiTexture>(red));
    image->SetSize(16, 16);
    stage().Layer(0).AddChild(image);
    stage().Layer(0).AddChild(holder);
    // What the box alone looks like, before there is a background.
    view->AddModelAt("View/box", 0, nullptr);
    Step();
    const eng::Color32 box = view->renderTexture()->GetPixel32(10, 8);
    ASSERT_NE(box, view->renderTexture()->GetPixel32(1, 1));
    view->RemoveModelAt(0);
    view->SetBackground(image.get());
    auto* bg = view->Background();
    auto mesh = bg->GetComponent<eng::MeshFilter>()->GetMesh();
    ASSERT_EQ(mesh->vertices.size(), 4u);
    EXPECT_FLOAT_EQ(mesh->vertices[0].x, -1);
    EXPECT_FLOAT_EQ(mesh->vertices[2].y, 1);
    EXPECT_TRUE(mesh->uv2.empty());
    auto mat = bg->GetComponent<eng::MeshRenderer>()->GetMaterial();
    EXPECT_EQ(mat->GetShader()->Name(), "Game/FullScreen");
    EXPECT_FALSE(mat->GetTexture("_Tex2"));
    view->AddModelAt("View/box", 0, nullptr);
    Step();
    // The background fills the view behind the model, and the model stays in front of it.
    const auto c = view->renderTexture()->GetPixel32(1, 1);
    EXPECT_GT(c.r, 200);
    EXPECT_LT(c.g, 30);
    EXPECT_EQ(view->renderTexture()->GetPixel32(10, 8), box);

    view->SetBackground(image.get(), image.get());
    mesh = bg->GetComponent<eng::MeshFilter>()->GetMesh();
    EXPECT_EQ(mesh->uv2.size(), 4u);
    EXPECT_TRUE(bg->GetComponent<eng::MeshRenderer>()->GetMaterial()->GetTexture("_Tex2"));
    view->SetBackground(nullptr);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "SetBackground needs a UI image"));
}

}  // namespace
}  // namespace corvanta
