/*
 * Checks the two ways a scene object is tied to Lua. MyLuaBehaviour runs a script that returns a
 * class table, makes an instance with its New and forwards the object's life to that instance.
 * LuaBehaviour serves panels, whose functions sit in a global table named like the panel object.
 * The scripts append what they receive to the global events list, and the tests compare that list
 * in order.
 */
#include "boot/LuaHelper.h"
#include "platform/engine/physics/Contact3D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/Button.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaBehaviour.h"
#include "scripting/LuaManager.h"
#include "scripting/MyLuaBehaviour.h"
#include "scripting/PanelManager.h"
#include "support/host/GameFixture.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
namespace lua = corvanta::platform::lua;

namespace {

class ScriptBehaviourTest : public corvanta::test::GameTest {
  protected:
    ScriptBehaviourTest() {
        Source("lua/Update/Patcher.lua",
               "function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end");
        // events is created before ShopPanel is required, so it exists before any script can add
        // to it. The require defines the global ShopPanel table before a panel is opened.
        Source("lua/Main.lua", "events = {} require \"ShopPanel\" function Main() end");
        // New receives the class as its argument and returns an instance that finds its methods
        // through __index. Awake reads self.gameObject, so that field has to be set before Awake
        // is called.
        Source("lua/Ship.lua", R"(
            local Ship = {}
            Ship.__index = Ship
            function Ship.New(cls) return setmetatable({}, cls) end
            local function note(self, what) table.insert(events, what) end
            function Ship:Awake() note(self, "Awake " .. self.gameObject.name) end
            function Ship:Start() note(self, "Start") end
            function Ship:OnEnable() note(self, "OnEnable") end
            function Ship:OnDisable() note(self, "OnDisable") end
            function Ship:OnCollisionEnter(c) note(self, "Enter " .. c.gameObject.name) end
            function Ship:OnDestroy() note(self, "OnDestroy") end
            return Ship)");
        // The three bad scripts each fail one step later than the one before: the result is no
        // table, the table has no New, and New returns nothing.
        Source("lua/Bad/NotTable.lua", "return 5");
        Source("lua/Bad/NoNew.lua", "return {}");
        Source("lua/Bad/EmptyNew.lua", "return { New = function() end }");
        Source("ui/ShopPanel.prefab.json", R"({"name": "ShopPanel", "children": [{"name": "Buy",
            "components": [{"type": "Button"}]}]})");
        Source("lua/ShopPanel.lua", R"(
            ShopPanel = {}
            function ShopPanel.Awake(go) table.insert(events, "ShopPanel.Awake " .. go.name) end
            function ShopPanel.Start() table.insert(events, "ShopPanel.Start") end)");
        // The bundle is called "shop" because a panel's bundle name is its object name without
        // "Panel", in lower case.
        Source(
            "bundles.json",
            R"({"lua": "lua", "bundles": [{"name": "shop", "files": ["ui/ShopPanel.prefab.json"]}]})");
    }
    // Dereferences the state, so it may be used only after Boot.
    lua::LuaState& State() { return *LuaHelper::GetLuaManager()->State(); }
    // Returns the events since the last call and empties the list. Lua arrays start at 1, hence
    // the loop bounds.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        lua::LuaTable events = State().GetGlobal<lua::LuaTable>("events");
        for (int i = 1; i <= events.Length(); ++i) out.push_back(events.Get<std::string>(i));
        // Puts a new table in place. The scripts look the global up each time they note something,
        // so they go on with the new one.
        State().DoString("events = {}");
        return out;
    }
};

}  // namespace

TEST_F(ScriptBehaviourTest, ABoundScriptFollowsTheObjectsLife) {
    Boot();
    eng::SceneObject* ship = eng::SceneObject::Create("Ship");
    auto* behaviour = ship->AddComponent<MyLuaBehaviour>();  // no script name yet: unbound
    EXPECT_FALSE(behaviour->script().IsValid());
    // The script is bound after the component was added, so the expected list has neither Awake
    // nor the first OnEnable; it begins with Start from the next frame.
    ASSERT_TRUE(behaviour->loadScript("Ship"));
    Step();
    eng::SceneObject* rock = eng::SceneObject::Create("Rock");
    eng::Contact3D contact{rock, {{eng::Vector3{1, 0, 0}, eng::Vector3{0, 1, 0}}}};
    behaviour->OnContactEnter(contact);
    ship->SetActive(false);
    behaviour->OnContactEnter(contact);  // inactive: nothing reaches Lua
    ship->SetActive(true);
    // No frame is stepped before the check, so OnDisable and OnDestroy must reach the script
    // within this call.
    eng::Object::Destroy(ship);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Start", "Enter Rock", "OnDisable", "OnEnable",
                                                  "OnDisable", "OnDestroy"}));
}

TEST_F(ScriptBehaviourTest, ScriptNameSetBeforeCreationAwakes) {
    Boot();
    eng::SceneObject* ship = eng::SceneObject::Create("Flagship");
    // While the object is inactive, Awake waits. That leaves time to set ScriptName, and
    // activating the object then binds the script and sends Awake before OnEnable. Start is not in
    // the list because no frame follows.
    ship->SetActive(false);
    ship->AddComponent<MyLuaBehaviour>()->ScriptName = "Ship";
    ship->SetActive(true);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Awake Flagship", "OnEnable"}));
}

TEST_F(ScriptBehaviourTest, LoadScriptFailuresAreLoggedAndLeaveItUnbound) {
    Boot();
    auto* behaviour = eng::SceneObject::Create("X")->AddComponent<MyLuaBehaviour>();
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"", "The ScriptName must be set."},
        {"Bad/NotTable", "Invalid script file 'Bad/NotTable', metatable needed as a result."},
        {"Bad/NoNew", "Invalid metatable of script 'Bad/NoNew', function 'New' needed."},
        {"Bad/EmptyNew", "Invalid 'New' method of script 'Bad/EmptyNew', a return value needed."},
    };
    for (const auto& c : cases) {
        // The same component is used for each case, and the empty CallLuaMethod result shows that
        // a failed load leaves no half-bound script behind.
        EXPECT_FALSE(behaviour->loadScript(c.script)) << c.script;
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, c.message)) << c.message;
        EXPECT_FALSE(behaviour->CallLuaMethod("Start").has_value());
    }
    // A script file that cannot be found raises the Lua error to the caller, unlike the cases
    // above, which log and return false.
    EXPECT_THROW(behaviour->loadScript("Bad/Missing"), lua::LuaException);
}

TEST_F(ScriptBehaviourTest, PanelsAreCreatedOnceClickedAndReleaseTheirBundle) {
    Boot();
    eng::SceneObject::Create("UI")->SetTag("GuiCamera");
    auto* panels = LuaHelper::GetPanelManager();
    int created = 0;
    panels->CreatePanel("Shop", [&](eng::SceneObject*) { ++created; });
    // The panel arrives some frames after the request, so the test steps until the callback has
    // run.
    ASSERT_TRUE(StepUntil([&] { return created == 1; }, 20));
    // A request for a panel that is already open makes no second one and does not run its
    // callback, so created stays 1.
    panels->CreatePanel("Shop", [&](eng::SceneObject*) { ++created; });
    Step(5);
    EXPECT_EQ(created, 1);
    eng::Transform* ui = panels->Parent();
    ASSERT_EQ(ui->ChildCount(), 1);
    eng::SceneObject* panel = ui->GetChild(0)->Owner();
    EXPECT_EQ(panel->Name(), "ShopPanel");
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "CreatePanel::>> Shop ShopPanel"));
    EXPECT_EQ(Events(), (std::vector<std::string>{"ShopPanel.Awake ShopPanel", "ShopPanel.Start"}));

    // A click handler registered through the panel's behaviour is called with the button.
    auto* behaviour = panel->GetComponent<LuaBehaviour>();
    eng::SceneObject* buy = panel->GetTransform()->Find("Buy")->Owner();
    // The chunk returns a function, and the first result is kept as the handler.
    lua::LuaFunction handler =
        State()
            .DoString("return function(go) table.insert(events, 'click ' .. go.name) end")[0]
            .AsFunction();
    behaviour->AddClick(buy, handler);
    // A button takes one handler; adding another without RemoveClick throws.
    EXPECT_THROW(behaviour->AddClick(buy, handler), std::invalid_argument);
    buy->GetComponent<platform::ui::Button>()->Click();
    behaviour->RemoveClick(buy);
    buy->GetComponent<platform::ui::Button>()->Click();  // the listener stays but calls nothing
    EXPECT_EQ(Events(), (std::vector<std::string>{"click Buy"}));

    auto* res = LuaHelper::GetResManager();
    // The bundle stays loaded as long as the panel is open. After ClosePanel, one frame passes
    // before the child and the bundle are checked to be gone.
    ASSERT_TRUE(res->GetLoadedAssetBundle("shop"));
    panels->ClosePanel("Shop");
    Step();
    EXPECT_EQ(ui->ChildCount(), 0);
    EXPECT_FALSE(res->GetLoadedAssetBundle("shop"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "~ShopPanel was destroy!"));
}

TEST(LuaBehaviourNames, PanelObjectsNameTheirBundle) {
    // "Panel" is cut at the front as well as at the end, so "PanelMainPanel" gives "main"; a name
    // without it is only lower-cased.
    EXPECT_EQ(LuaBehaviour::BundleNameOf("ShopPanel"), "shop");
    EXPECT_EQ(LuaBehaviour::BundleNameOf("PanelMainPanel"), "main");
    EXPECT_EQ(LuaBehaviour::BundleNameOf("Login"), "login");
}
