// Corvanta.LuaBehaviour and the global MyLuaBehaviour for the scripts.
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaBehaviour.h"
#include "scripting/MyLuaBehaviour.h"
#include "scripting/ScriptingLua.h"

namespace corvanta {

// Publishes two script classes to a Lua state. LuaBehaviour goes into the Corvanta module, so
// scripts write Corvanta.LuaBehaviour, while MyLuaBehaviour goes among the globals and needs no
// prefix. Almost every entry is a small lambda that forwards to the C++ object, which fixes the
// signature a script sees.
void RegisterLua_LuaBehaviour(platform::lua::LuaState& state) {
    namespace eng = platform::engine;
    namespace lua = platform::lua;
    state.Module("Corvanta")
        .Class<LuaBehaviour, View>("LuaBehaviour")
        .Method("AddClick", [](LuaBehaviour& b, eng::SceneObject* go,
                               lua::LuaFunction f) { b.AddClick(go, f); })
        .Method("RemoveClick", [](LuaBehaviour& b, eng::SceneObject* go) { b.RemoveClick(go); })
        .Method("ClearClick", [](LuaBehaviour& b) { b.ClearClick(); })
        .Method("OnClick", [](LuaBehaviour& b) { b.OnClick(); })
        .Method("OnClickEvent", [](LuaBehaviour& b, eng::SceneObject* go) { b.OnClickEvent(go); });
    // The property script has a getter and no setter here, while ScriptName is bound straight to
    // the data member. loadScript and require hand their results back to the script; bindScript
    // returns nothing.
    state.Globals()
        .Class<MyLuaBehaviour, Base>("MyLuaBehaviour")
        .Field("ScriptName", &MyLuaBehaviour::ScriptName)
        .Method("loadScript",
                [](MyLuaBehaviour& b, const std::string& name) { return b.loadScript(name); })
        .Method("bindScript", [](MyLuaBehaviour& b, lua::LuaTable t) { b.bindScript(t); })
        .Method("require",
                [](MyLuaBehaviour& b, const std::string& name) { return b.require(name); })
        .Property("script", [](const MyLuaBehaviour& b) { return b.script(); });
}

}  // namespace corvanta
