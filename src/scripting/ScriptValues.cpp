#include "scripting/ScriptValues.h"

#include "platform/engine/Contact3D.h"
#include "platform/engine/SceneObject.h"

namespace corvanta {
namespace lua = platform::lua;

lua::LuaValue ContactToLua(lua::LuaState& state, const platform::engine::Contact3D& contact) {
    lua::LuaTable table = lua::LuaTable::Create(state.L());
    table.Set("gameObject", contact.other.Get());
    lua::LuaTable points = lua::LuaTable::Create(state.L());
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

}  // namespace corvanta
