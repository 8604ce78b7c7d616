/*
 * Forwards a scene object's life, collision and trigger events to the Lua instance table held in
 * `self`. OnCreate loads the module, binds the instance and then calls Awake; later events go
 * through CallLuaMethod, which looks the method up by name at each call, so a script defines just
 * the events it wants. Contact events pass extra checks first and turn the engine's data into Lua
 * values. OnDestroy releases the instance, and calls after that do nothing until a new table is
 * bound.
 */
#include "scripting/MyLuaBehaviour.h"

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Collision2D.h"
#include "platform/engine/physics/Contact3D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"
#include "scripting/LuaManager.h"
#include "scripting/ScriptValues.h"

namespace corvanta {
namespace eng = platform::engine;
namespace lua = platform::lua;

// The state is fetched through the manager on each call and not cached, so the answer turns null
// once the manager is absent or not open. Callers must test it before use.
lua::LuaState* MyLuaBehaviour::GetMainLuaState() const {
    corvanta::LuaManager* manager =
        AppFacade::Instance().GetManager<corvanta::LuaManager>(ManagerName::Lua);
    return manager && manager->IsOpen() ? manager->State() : nullptr;
}

void MyLuaBehaviour::OnCreate() {
    // loadScript logs an error for an empty name, so returning here keeps a component without a
    // script silent. A later direct call of loadScript binds the instance but does not run Awake.
    if (!GetMainLuaState() || ScriptName.empty()) return;
    if (loadScript(ScriptName)) CallLuaMethod("Awake");
}

void MyLuaBehaviour::OnStart() {
    CallLuaMethod("Start");
}
void MyLuaBehaviour::OnEnable() {
    CallLuaMethod("OnEnable");
}
void MyLuaBehaviour::OnDisable() {
    CallLuaMethod("OnDisable");
}

void MyLuaBehaviour::Contact(const char* method, const eng::Contact3D& contact) {
    if (!Owner() || !Owner()->ActiveInHierarchy()) return;
    lua::LuaState* state = GetMainLuaState();
    // The state is dereferenced for the conversion below, so this test must come first. It also
    // avoids building a contact table that no bound script would receive.
    if (!state || !self.IsValid()) return;
    CallLuaMethod(method, {ContactToLua(*state, contact)});
}

void MyLuaBehaviour::OnContactEnter(const eng::Contact3D& contact) {
    Contact("OnCollisionEnter", contact);
}
void MyLuaBehaviour::OnContactStay(const eng::Contact3D& contact) {
    Contact("OnCollisionStay", contact);
}

// 2-D contacts and trigger overlaps reach the script under the same rule as 3-D contacts: only
// while the object is active.
void MyLuaBehaviour::Contact2D(const char* method, const eng::Collision2D& collision) {
    if (!Owner() || !Owner()->ActiveInHierarchy()) return;
    lua::LuaState* state = GetMainLuaState();
    if (!state || !self.IsValid()) return;
    CallLuaMethod(method, {CollisionToLua(*state, collision)});
}

void MyLuaBehaviour::Trigger2D(const char* method, eng::Collider2D& other) {
    if (!Owner() || !Owner()->ActiveInHierarchy()) return;
    lua::LuaState* state = GetMainLuaState();
    if (!state || !self.IsValid()) return;
    // The script gets the other collider itself as its argument, not a table as in the collision
    // events.
    CallLuaMethod(method, {ToLuaValue(*state, lua::ComponentRef{&other})});
}

void MyLuaBehaviour::OnCollisionEnter2D(const eng::Collision2D& collision) {
    Contact2D("OnCollisionEnter2D", collision);
}
void MyLuaBehaviour::OnCollisionStay2D(const eng::Collision2D& collision) {
    Contact2D("OnCollisionStay2D", collision);
}
void MyLuaBehaviour::OnCollisionExit2D(const eng::Collision2D& collision) {
    Contact2D("OnCollisionExit2D", collision);
}
void MyLuaBehaviour::OnTriggerEnter2D(eng::Collider2D& other) {
    Trigger2D("OnTriggerEnter2D", other);
}
void MyLuaBehaviour::OnTriggerStay2D(eng::Collider2D& other) {
    Trigger2D("OnTriggerStay2D", other);
}
void MyLuaBehaviour::OnTriggerExit2D(eng::Collider2D& other) {
    Trigger2D("OnTriggerExit2D", other);
}

void MyLuaBehaviour::OnDestroy() {
    CallLuaMethod("OnDestroy");
    // The reference is released last because CallLuaMethod needs a valid `self`; the other way
    // round, the script's OnDestroy would not run.
    self.Reset();
}

bool MyLuaBehaviour::loadScript(const std::string& scriptName) {
    if (scriptName.empty()) {
        eng::Log::Error("The ScriptName must be set.");
        return false;
    }
    // When OnCreate calls, `scriptName` refers to this very field and the assignment changes
    // nothing. The name stays set even if a check below fails.
    ScriptName = scriptName;
    lua::LuaValue module = require(scriptName);
    // Lua's require yields true for a module that returns nothing, so a script without a final
    // return of its table is rejected here.
    if (module.GetType() != lua::LuaValue::Type::Table) {
        eng::Log::Error("Invalid script file '" + scriptName + "', metatable needed as a result.");
        return false;
    }
    lua::LuaTable table = module.AsTable();
    lua::LuaFunction create = table.Get<lua::LuaFunction>("New");
    if (!create.IsValid()) {
        eng::Log::Error("Invalid metatable of script '" + scriptName + "', function 'New' needed.");
        return false;
    }
    // The class table is passed as the first argument, as the Lua call `Class:New()` would do.
    // Only the first result is used.
    auto results = create.Call(table);
    if (results.empty() || results.front().GetType() != lua::LuaValue::Type::Table) {
        eng::Log::Error("Invalid 'New' method of script '" + scriptName +
                        "', a return value needed.");
        return false;
    }
    // Binding happens after all checks have passed, so a failed load leaves an earlier instance in
    // place.
    bindScript(results.front().AsTable());
    return true;
}

void MyLuaBehaviour::bindScript(const lua::LuaTable& table) {
    self = table;
    if (!self.IsValid()) return;
    // These host fields are set after New has returned, so a script's New cannot read them yet,
    // while its Awake can.
    self.Set("transform", GetTransform());
    self.Set("gameObject", Owner());
    self.Set("behaviour", this);
}

std::optional<std::vector<lua::LuaValue>> MyLuaBehaviour::CallLuaMethod(
    const std::string& func, const std::vector<lua::LuaValue>& args) {
    if (!self.IsValid() || !GetMainLuaState()) return std::nullopt;
    lua::LuaValue field = self.Get<lua::LuaValue>(func);
    // A script without this method is normal and answers nullopt. A method that ran but returned
    // nothing answers an empty vector instead, so the two cases can be told apart.
    if (field.IsNil()) return std::nullopt;
    if (field.GetType() != lua::LuaValue::Type::Function)
        throw lua::LuaException("field '" + func + "' of script '" + ScriptName +
                                "' is not a function");
    // Passing `self` as the first argument lets script methods be declared with a colon.
    return CallWithValues(field.AsFunction(), args, &self);
}

lua::LuaValue MyLuaBehaviour::require(const std::string& fileName) {
    lua::LuaState* state = GetMainLuaState();
    if (!state) return {};
    return state->Require(fileName);
}

}  // namespace corvanta
