/*
 * Publishes functions, sub-tables and enums into tables named by a dotted path below the Lua
 * globals. The constructor, Enum and AddFunction all reach their table through PushTable, which
 * creates what is absent. No reference to the table is kept: it is looked up by path each time.
 */
#include "platform/lua/LuaModule.h"

namespace corvanta::platform::lua {

LuaModule::LuaModule(lua_State* L, std::string path)
    : L_(L), runtime_(LuaRuntime::From(L)), path_(std::move(path)) {
    if (!runtime_) throw std::logic_error("module published in a state without a runtime");
    PushTable();
    lua_pop(L_, 1);
}

// Leaves exactly one table on the stack. For "A.B" the globals are replaced by A, then A by B; an
// empty path skips the loop.
void LuaModule::PushTable() const {
    lua_pushvalue(L_, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start < path_.size()) {
        std::size_t dot = path_.find('.', start);
        if (dot == std::string::npos) dot = path_.size();
        const std::string part = path_.substr(start, dot - start);
        lua_getfield(L_, -1, part.c_str());
        // A value of another type under this name is overwritten by a new table.
        if (!lua_istable(L_, -1)) {
            lua_pop(L_, 1);
            lua_newtable(L_);
            lua_pushvalue(L_, -1);
            lua_setfield(L_, -3, part.c_str());
        }
        lua_remove(L_, -2);
        start = dot + 1;
    }
}

LuaModule& LuaModule::Enum(const std::string& name, EnumValues values) {
    PushTable();
    lua_createtable(L_, 0, static_cast<int>(values.size()));
    for (const auto& [k, v] : values) {
        lua_pushnumber(L_, v);
        lua_setfield(L_, -2, k);
    }
    lua_setfield(L_, -2, name.c_str());
    lua_pop(L_, 1);
    return *this;
}

LuaModule LuaModule::Module(const std::string& name) const {
    return LuaModule(L_, Qualified(name));
}

void LuaModule::AddFunction(const std::string& name, Overload overload) {
    FunctionInfo*& f = runtime_->ModuleFunctions(path_)[name];
    const bool created = f == nullptr;
    if (created) f = &runtime_->NewFunction(name, Qualified(name));
    f->overloads.push_back(std::move(overload));
    if (created) {
        PushTable();
        runtime_->PushFunction(L_, *f);
        lua_setfield(L_, -2, name.c_str());
        lua_pop(L_, 1);
    }
}

}  // namespace corvanta::platform::lua
