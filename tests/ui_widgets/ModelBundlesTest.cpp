// The model view and the model holder in bundle mode: cameras and models from a bundle made by
// the packer (a mesh asset drawn with a material asset), through the resource manager of a
// booted game, with the references each served request holds on the bundle given back.
#include <fstream>

#include <gtest/gtest.h>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/system/Screen.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiStage.h"
#include "resources/ResourceManager.h"
#include "support/host/GameFixture.h"
#include "ui_widgets/Ex3DHolder.h"
#include "ui_widgets/RenderImage.h"
#include "ui_widgets/UiWidgetsLua.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
namespace ui = platform::ui;

constexpr const char* kBundle = "models/view";

class ModelBundlesTest : public test::GameTest {
  protected:
    ModelBundlesTest() {
        eng::Screen::SetSize(64, 48);
        ui::UiStage::Instance().SyncSize();
        RegisterUiWidgetsComponents();
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        Source("lua/Main.lua", "function Main() end");
        Source("models/cam.prefab.json", R"({"name": "ViewCam", "components": [
            {"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 1}}]})");
        // A square hull one unit wide, drawn orange, five units in front of the camera.
        Source("models/hull.mesh.json", R"({
            "vertices": [[-0.5, -0.5, 0], [-0.5, 0.5, 0], [0.5, 0.5, 0], [0.5, -0.5, 0]],
            "uv": [[0, 0], [0, 1], [1, 1], [1, 0]], "triangles": [0, 3, 2, 2, 1, 0]})");
        Source("models/hull.mat.json",
               R"({"shader": "Unlit/Texture", "colors": {"_Color": "#FF8000"}})");
        Source("models/ship.prefab.json", R"({"name": "Ship", "position": [0, 0, 5],
            "components": [
              {"type": "MeshFilter", "fields": {"mesh": {"asset": "hull", "type": "Mesh"}}},
              {"type": "MeshRenderer",
               "fields": {"material": {"asset": "hull", "type": "Material"}}}]})");
        Source("bundles.json", R"({"lua": "lua", "bundles": [
            {"name": "models/view", "files": ["models/*.json"]}]})");
        Boot();
        RenderImage::bundleMode = Ex3DHolder::bundleMode = true;
    }
    ~ModelBundlesTest() override { ui::UiPackage::RemoveAllPackages(); }

    ResourceManager& Resources() {
        return *AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    }
    int References() { return Resources().ReferenceCount(kBundle).value_or(0); }
    bool Loaded() { return Resources().ReferenceCount(kBundle).has_value(); }
};

TEST_F(ModelBundlesTest, ModelViewLoadsFromBundlesAndGivesTheirReferencesBack) {
    auto holder = std::make_shared<ui::UiGraph>();
    holder->SetSize(16, 16);
    ui::UiStage::Instance().Layer(0).AddChild(holder);
    auto view = std::make_unique<RenderImage>(*holder);
    int calls = 0;
    eng::SceneObject* cam = nullptr;
    view->InitCamera("models/view@models/cam", [&](eng::SceneObject* o) {
        ++calls;
        cam = o;
    });
    EXPECT_EQ(calls, 0);  // bundles answer on a later frame
    ASSERT_TRUE(StepUntil([&] { return calls == 1; }));
    ASSERT_TRUE(cam);
    EXPECT_EQ(view->camera()->Owner(), cam);
    EXPECT_EQ(References(), 1);

    // Slot 0 filled twice while the first load is pending: the second model replaces the first.
    std::vector<eng::Handle<eng::SceneObject>> got;
    auto keep = [&](eng::SceneObject* o) { got.emplace_back(o); };
    view->AddModelAt("models/view@models/ship", 0, keep);
    view->AddModelAt("models/view@models/ship", 0, keep);
    view->AddModelAt("models/view@models/ship", 1, keep);
    ASSERT_TRUE(StepUntil([&] { return got.size() == 3; }));
    Step();
    EXPECT_FALSE(got[0].Get());
    EXPECT_EQ(view->ModelAt(0), got[1].Get());
    EXPECT_EQ(view->ModelAt(1), got[2].Get());
    EXPECT_EQ(view->modelRoot()->ChildCount(), 2);
    EXPECT_EQ(References(), 3);  // the camera and two live models
    EXPECT_EQ(view->HeldBundleCount(), 3u);
    const auto centre = view->renderTexture()->GetPixel32(8, 8);
    EXPECT_GT(centre.r, 200);
    EXPECT_GT(centre.g, 100);
    EXPECT_LT(centre.g, 160);
    EXPECT_LT(centre.b, 30);

    // URIs that give no model: the slot stays empty and the callback gets nil.
    struct Case {
        const char* uri;
        int slot;
    };
    for (const Case& c :
         {Case{"models/view@models/nothing", 2}, Case{"models/gone@models/ship", 3}}) {
        bool answered = false;
        eng::SceneObject* o = reinterpret_cast<eng::SceneObject*>(1);
        view->AddModelAt(c.uri, c.slot, [&](eng::SceneObject* m) {
            answered = true;
            o = m;
        });
        ASSERT_TRUE(StepUntil([&] { return answered; })) << c.uri;
        EXPECT_EQ(o, nullptr) << c.uri;
        EXPECT_FALSE(view->ModelAt(c.slot)) << c.uri;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error,
                                  std::string("the model \"") + c.uri + "\" did not load"));
    }

    // Removing a model gives its reference back; disposing gives back the rest, once.
    view->RemoveModelAt(1);
    EXPECT_EQ(References(), 3);  // camera, slot 0, the request that found no "nothing"
    view->Dispose();
    EXPECT_FALSE(Loaded());
    view->Dispose();
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(view->HeldBundleCount(), 0u);
}

TEST_F(ModelBundlesTest, LoadsAnsweredAfterTheViewWentGiveTheirReferenceBack) {
    auto holder = std::make_shared<ui::UiGraph>();
    holder->SetSize(16, 16);
    auto view = std::make_unique<RenderImage>(*holder);
    bool called = false;
    view->InitCamera("models/view@models/cam", [&](eng::SceneObject*) { called = true; });
    view.reset();
    Step(5);
    EXPECT_FALSE(called);
    EXPECT_EQ(References(), 0);
}

TEST_F(ModelBundlesTest, HolderLoadsFromBundlesFallsBackAndGivesReferencesBack) {
    test::TempDir pkg;
    std::ofstream(pkg.path() / "package.json") << R"({"name": "Models", "items": [
        {"name": "Preview", "extension": "Ex3DHolder", "width": 20, "height": 20,
         "children": [{"type": "graph", "name": "holder", "width": 20, "height": 20}]}]})";
    ASSERT_TRUE(ui::UiPackage::AddPackage(pkg.str()));
    auto holder =
        std::dynamic_pointer_cast<Ex3DHolder>(ui::UiPackage::CreateObject("Models", "Preview"));
    ASSERT_TRUE(holder);

    auto load = [&](const std::string& uri, bool check = false, const std::string& fallback = "") {
        bool answered = false;
        eng::SceneObject* got = nullptr;
        holder->SetModel(
            uri, {1, 1, 1}, {}, false,
            [&](eng::SceneObject* o) {
                answered = true;
                got = o;
            },
            check, fallback);
        EXPECT_TRUE(StepUntil([&] { return answered; })) << uri;
        return got;
    };
    eng::SceneObject* ship = load("models/view@models/ship");
    ASSERT_TRUE(ship);
    EXPECT_EQ(References(), 1);
    // The next model replaces it and its reference goes with it.
    eng::SceneObject* second = load("models/view@models/ship");
    ASSERT_TRUE(second);
    EXPECT_EQ(References(), 1);

    struct Case {
        const char* uri;
        bool check;
        const char* fallback;
        bool loads;
        const char* line;
    };
    for (const Case& c : {
             Case{"models/view@models/nothing", false, "", false,
                  "prefab=null load bundle fail:models/view@models/nothing"},
             Case{"models/gone@models/ship", false, "", false,
                  "objs.Length=0 load bundle fail:models/gone@models/ship"},
             // No extra bundle "models/gone" under ExAssets: the default stands in...
             Case{"models/gone@models/ship", true, "models/view@models/ship", true, nullptr},
             // ...unless it is a single character.
             Case{"models/gone@models/ship", true, "x", false,
                  "objs.Length=0 load bundle fail:models/gone@models/ship"},
         }) {
        log->Clear();
        eng::SceneObject* before = holder->Model();
        eng::SceneObject* got = load(c.uri, c.check, c.fallback);
        EXPECT_EQ(got != nullptr, c.loads) << c.uri << " " << c.fallback;
        if (c.loads) {
            EXPECT_EQ(holder->Model(), got);
        } else {
            EXPECT_EQ(holder->Model(), before) << c.uri;  // the old model stays
            EXPECT_TRUE(log->Contains(eng::LogLevel::Error, c.line)) << c.line;
        }
    }
    holder->Dispose();
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(holder->HeldBundleCount(), 0u);
}

}  // namespace
}  // namespace corvanta
