// Binds one Lua "class" module to a scene object: requires the module, makes an instance table
// with its New, and calls the instance's methods on the object's life events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Base.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/lua/LuaTable.h"
#include "platform/lua/LuaValue.h"

namespace corvanta::platform::lua {
class LuaState;
}

namespace corvanta {

class MyLuaBehaviour : public Base {
    CORVANTA_COMPONENT(MyLuaBehaviour, Base)
  public:
    // The Lua module to require, set in the scene or template or by loadScript.
    std::string ScriptName;

    static void DeclareFields(platform::engine::FieldList<MyLuaBehaviour>& f) {
        f.Add("ScriptName", &MyLuaBehaviour::ScriptName);
    }

    bool loadScript(const std::string& scriptName);
    void bindScript(const platform::lua::LuaTable& table);
    // Calls self[func](self, args...); nothing when unbound, without a state or without the field.
    std::optional<std::vector<platform::lua::LuaValue>> CallLuaMethod(
        const std::string& func, const std::vector<platform::lua::LuaValue>& args = {});
    // Lua's require of the module; a failure is raised to the caller.
    platform::lua::LuaValue require(const std::string& fileName);
    platform::lua::LuaState* GetMainLuaState() const;
    const platform::lua::LuaTable& script() const { return self; }

    void OnCreate() override;
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnContactEnter(const platform::engine::Contact3D& contact) override;
    void OnContactStay(const platform::engine::Contact3D& contact) override;
    void OnCollisionEnter2D(const platform::engine::Collision2D& collision) override;
    void OnCollisionStay2D(const platform::engine::Collision2D& collision) override;
    void OnCollisionExit2D(const platform::engine::Collision2D& collision) override;
    void OnTriggerEnter2D(platform::engine::Collider2D& other) override;
    void OnTriggerStay2D(platform::engine::Collider2D& other) override;
    void OnTriggerExit2D(platform::engine::Collider2D& other) override;
    void OnDestroy() override;

  private:
    void Contact(const char* method, const platform::engine::Contact3D& contact);
    void Contact2D(const char* method, const platform::engine::Collision2D& collision);
    void Trigger2D(const char* method, platform::engine::Collider2D& other);

    platform::lua::LuaTable self;
};

}  // namespace corvanta
