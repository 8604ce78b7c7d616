/*
 * Turns engine contacts into new Lua tables and calls Lua functions with argument lists of any
 * length. CallWithValues works directly on the Lua stack and returns it to its earlier height on
 * success and on failure alike. Both converters build an outer table that holds an array of point
 * tables.
 */
#include "scripting/ScriptValues.h"

#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/physics/Collision2D.h"
#include "platform/engine/physics/Contact3D.h"
#include "platform/engine/physics/Rigidbody2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta {
namespace lua = platform::lua;

std::vector<lua::LuaValue> CallWithValues(const lua::LuaFunction& f,
                                          const std::vector<lua::LuaValue>& args,
                                          const lua::LuaRef* self) {
    lua_State* L = f.PushForCall();
    // With 3 values on the stack beforehand, the function sits at 4 and base is 3. After the call
    // the function and its arguments are gone, and two results would lie at 4 and 5.
    const int base = lua_gettop(L) - 1;  // below the function
    if (self) self->Push(L);
    for (const auto& a : args) a.Push(L);
    try {
        // `self` counts as an argument, so two values plus `self` make 3. LUA_MULTRET keeps every
        // result on the stack.
        lua::ProtectedCall(L, static_cast<int>(args.size()) + (self ? 1 : 0), LUA_MULTRET);
    } catch (...) {
        // Without this, each failed call would leave its remains on the stack.
        lua_settop(L, base);
        throw;
    }
    std::vector<lua::LuaValue> results;
    for (int i = base + 1; i <= lua_gettop(L); ++i)
        results.push_back(lua::LuaValue::FromStack(L, i));
    // The results must be read before this line, which discards their slots.
    lua_settop(L, base);
    return results;
}

lua::LuaValue ContactToLua(lua::LuaState& state, const platform::engine::Contact3D& contact) {
    lua::LuaTable table = lua::LuaTable::Create(state.L());
    table.Set("gameObject", contact.other.Get());
    lua::LuaTable points = lua::LuaTable::Create(state.L());
    // Lua arrays start at 1, so ipairs and the length operator work on the result.
    int i = 1;
    for (const auto& p : contact.points) {
        lua::LuaTable point = lua::LuaTable::Create(state.L());
        point.Set("point", p.point);
        point.Set("normal", p.normal);
        points.Set(i++, point);
    }
    table.Set("points", points);
    return lua::LuaValue(table);
}

lua::LuaValue CollisionToLua(lua::LuaState& state, const platform::engine::Collision2D& c) {
    lua::LuaTable table = lua::LuaTable::Create(state.L());
    table.Set("gameObject", c.gameObject.Get());
    table.Set("collider", lua::ComponentRef{c.collider.Get()});
    table.Set("otherCollider", lua::ComponentRef{c.otherCollider.Get()});
    table.Set("rigidbody", lua::ComponentRef{c.rigidbody.Get()});
    table.Set("otherRigidbody", lua::ComponentRef{c.otherRigidbody.Get()});
    table.Set("relativeVelocity", c.relativeVelocity);
    lua::LuaTable points = lua::LuaTable::Create(state.L());
    int i = 1;
    for (const auto& p : c.contacts) {
        lua::LuaTable point = lua::LuaTable::Create(state.L());
        point.Set("point", p.point);
        point.Set("normal", p.normal);
        point.Set("separation", static_cast<double>(p.separation));
        points.Set(i++, point);
    }
    table.Set("contacts", points);
    return lua::LuaValue(table);
}

}  // namespace corvanta
