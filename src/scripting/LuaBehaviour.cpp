/*
 * Ties a scene object to the Lua module that carries its name: life cycle and click events become
 * calls to that module through Util::CallMethod. AddClick keeps each handler in `buttons` under
 * the object's name, while the listener on the button holds only a weak reference, so RemoveClick
 * and ClearClick can silence a click without touching the button. OnDestroy drops the handlers
 * first, then has the panel's bundle unloaded and calls Util::ClearMemory.
 */
#include "scripting/LuaBehaviour.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/ui/Button.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaManager.h"
#include "scripting/ScriptValues.h"
#include "scripting/Util.h"

namespace corvanta {
namespace eng = platform::engine;
namespace lua = platform::lua;

namespace {

// The object as a Lua value of the main state (nil without a state).
lua::LuaValue ObjectValue(eng::SceneObject* go) {
    corvanta::LuaManager* manager =
        AppFacade::Instance().GetManager<corvanta::LuaManager>(ManagerName::Lua);
    if (!manager || !manager->IsOpen() || !go) return {};
    return ToLuaValue(*manager->State(), go);
}

}  // namespace

std::string LuaBehaviour::BundleNameOf(const std::string& objectName) {
    std::string name = objectName;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The search starts over after each erase, so a "panel" formed by the joined remains goes too:
    // "ShopPanel" gives "shop", and "papanelnel" gives an empty name before the extension is
    // added.
    for (std::size_t at; (at = name.find("panel")) != std::string::npos;) name.erase(at, 5);
    return name + AppConst::ExtName;
}

void LuaBehaviour::OnCreate() {
    Util::CallMethod(Owner()->Name(), "Awake", {ObjectValue(Owner())});
}

void LuaBehaviour::OnStart() {
    Util::CallMethod(Owner()->Name(), "Start", {});
}

void LuaBehaviour::OnClick() {
    Util::CallMethod(Owner()->Name(), "OnClick", {});
}

void LuaBehaviour::OnClickEvent(eng::SceneObject* go) {
    Util::CallMethod(Owner()->Name(), "OnClick", {ObjectValue(go)});
}

void LuaBehaviour::AddClick(eng::SceneObject* go, const lua::LuaFunction& luafunc) {
    if (!eng::IsAlive(go) || !luafunc.IsValid()) return;
    auto handler = std::make_shared<lua::LuaFunction>(luafunc);
    // emplace leaves an existing entry alone, so the throw comes before a second listener is
    // attached and the first handler keeps working. Two different objects with equal names collide
    // here as well.
    if (!buttons.emplace(go->Name(), handler).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                    go->Name());
    auto* button = go->GetComponent<platform::ui::Button>();
    if (!button) return;
    eng::Handle<eng::SceneObject> target(go);
    std::weak_ptr<lua::LuaFunction> weak = handler;
    button->AddListener([weak, target] {
        auto f = weak.lock();
        eng::SceneObject* o = target.Get();
        // The locked pointer keeps the LuaFunction object alive during the call, even when the
        // script removes its own click from inside it.
        if (f && f->IsValid() && o) f->Call(o);
    });
}

void LuaBehaviour::RemoveClick(eng::SceneObject* go) {
    if (!eng::IsAlive(go)) return;
    auto it = buttons.find(go->Name());
    if (it == buttons.end()) return;
    // Reset acts on the shared object itself, so the function is let go even while a running
    // listener still holds a locked pointer.
    it->second->Reset();
    buttons.erase(it);
}

void LuaBehaviour::ClearClick() {
    for (auto& [name, f] : buttons) f->Reset();
    buttons.clear();
}

void LuaBehaviour::OnDestroy() {
    ClearClick();
    std::string name = Owner()->Name();
    if (corvanta::ResourceManager* res = ResManager())
        res->UnloadAssetBundle(BundleNameOf(name), false);
    Util::ClearMemory();
    eng::Log::Info("~" + name + " was destroy!");
}

}  // namespace corvanta
