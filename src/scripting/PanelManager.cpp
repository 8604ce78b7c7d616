/*
 * Loads a panel's template through the resource manager and, once the load answers, places a copy
 * under the tagged camera object with a LuaBehaviour attached. CreatePanel and ClosePanel use the
 * same naming rule and the same cached parent, so a panel is closed by the name it was created
 * with. The second half of creation runs in a callback and therefore checks again that the manager
 * and the loaded objects exist.
 */
#include "scripting/PanelManager.h"

#include <algorithm>
#include <cctype>

#include "core/AppConst.h"
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaBehaviour.h"

namespace corvanta {
namespace eng = platform::engine;

eng::Transform* PanelManager::Parent() {
    // The search repeats while the handle is empty, so a camera that appears after an earlier
    // failed call is still found.
    if (!parent) {
        if (eng::SceneObject* camera = eng::SceneObject::FindWithTag("GuiCamera"))
            parent = camera->GetTransform();
    }
    return parent.Get();
}

void PanelManager::CreatePanel(const std::string& name,
                               std::function<void(eng::SceneObject*)> func) {
    // For example, "Shop" gives the object name "ShopPanel" and the bundle "shop" followed by
    // AppConst::ExtName.
    std::string panelName = name + "Panel";
    std::string bundle = name;
    std::transform(bundle.begin(), bundle.end(), bundle.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bundle += AppConst::ExtName;
    eng::Transform* under = Parent();
    if (under && under->Find(panelName)) return;
    corvanta::ResourceManager* res = ResManager();
    if (!res) return;
    // The callback may run after this manager is destroyed, so it captures a handle to test rather
    // than `this`.
    eng::Handle<PanelManager> self(this);
    res->LoadPrefab(bundle, panelName,
                    [self, name, panelName, func = std::move(func)](
                        const std::shared_ptr<eng::AssetBundle>&, const AssetList* objects,
                        const std::string&) {
                        PanelManager* manager = self.Get();
                        if (!manager || !objects || objects->empty()) return;
                        auto prefab =
                            std::dynamic_pointer_cast<eng::ObjectTemplate>(objects->front());
                        if (!prefab) return;
                        eng::Transform* parentTransform = manager->Parent();
                        eng::SceneObject* go = prefab->Instantiate();
                        go->SetName(panelName);
                        go->SetLayer(0);  // "Default"
                        // Parenting comes before the scale and position, which are local values
                        // and so relative to the new parent.
                        go->GetTransform()->SetParent(parentTransform, false);
                        go->GetTransform()->SetLocalScale(eng::Vector3::One());
                        go->GetTransform()->SetLocalPosition(eng::Vector3::Zero());
                        go->AddComponent<LuaBehaviour>();
                        // The caller's function runs when the panel is already named, placed and
                        // carrying its behaviour.
                        if (func) func(go);
                        eng::Log::Info("CreatePanel::>> " + name + " " + prefab->Name() + " (" +
                                       prefab->TypeName() + ")");
                    });
}

void PanelManager::ClosePanel(const std::string& name) {
    eng::Transform* under = Parent();
    if (!under) return;
    if (eng::Transform* panel = under->Find(name + "Panel")) eng::Object::Destroy(panel->Owner());
}

}  // namespace corvanta
