// A sea NPC's label: the UI of the first active panel at or below the NPC, whose "title" text
// field shows the NPC's name.
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UiFixture.h"
#include "platform/ui/UiWidgets.h"
#include "sea/SeaNpcObj.h"

using namespace corvanta;
namespace eng = corvanta::platform::engine;
namespace ui = corvanta::platform::ui;

namespace {

const char* kPackage = R"({
  "name": "Labels",
  "items": [
    {"name": "Named", "width": 40, "height": 10,
     "children": [{"type": "text", "name": "title", "text": "?", "fontSize": 8}]},
    {"name": "Plain", "width": 40, "height": 10,
     "children": [{"type": "text", "name": "caption", "text": "?", "fontSize": 8}]}
  ]
})";

class SeaNpcLabelTest : public test::UiTest {
  protected:
    SeaNpcLabelTest() { EXPECT_TRUE(ui::UiPackage::AddPackage(WritePackage(dir, kPackage))); }
    // An NPC with a panel of `component` on a child (none when empty), the child active or not.
    SeaNpcObj* Npc(const std::string& component, bool panelActive = true) {
        eng::SceneObject* o = eng::SceneObject::Create("npc");
        if (!component.empty()) {
            eng::SceneObject* holder = eng::SceneObject::Create("label");
            holder->GetTransform()->SetParent(o->GetTransform(), false);
            auto* panel = holder->AddComponent<ui::UIPanel>();
            panel->packageName = "Labels";
            panel->componentName = component;
            holder->SetActive(panelActive);
        }
        return o->AddComponent<SeaNpcObj>();
    }
    static std::string TextOf(ui::UiComponent* root, const char* child) {
        auto* field = root ? dynamic_cast<ui::UiTextField*>(root->GetChild(child)) : nullptr;
        return field ? field->Text() : "-";
    }
    test::TempDir dir;
};

}  // namespace

TEST_F(SeaNpcLabelTest, TheNameGoesToThePanelsTitleWhenThereIsOne) {
    SeaNpcObj* named = Npc("Named");
    SeaNpcObj* plain = Npc("Plain");
    SeaNpcObj* hidden = Npc("Named", false);
    SeaNpcObj* bare = Npc("");
    Step(1);
    for (SeaNpcObj* npc : {named, plain, hidden, bare}) npc->SetNpcName("Merchant");

    EXPECT_EQ(TextOf(named->getComponent(), "title"), "Merchant");
    EXPECT_EQ(named->getComponent(), named->getComponent());   // kept once found
    EXPECT_EQ(TextOf(plain->getComponent(), "caption"), "?");  // no title: nothing written
    EXPECT_EQ(hidden->getComponent(), nullptr);                // an inactive panel is no label
    EXPECT_EQ(bare->getComponent(), nullptr);
}
