/*
 * Converts between Lua stack slots and a C++ value made of a type tag and a variant. FromStack
 * reads a slot and Push writes the value back; the As functions read it without ever converting,
 * giving a neutral result when the type differs. Tag and variant must be set together: Table,
 * Function, Userdata and Other all store a LuaRef, so only the tag tells them apart.
 */
#include "platform/lua/LuaValue.h"

namespace corvanta::platform::lua {

namespace {
// AsString returns a reference, so its fallback must outlive the call.
const std::string kEmpty;
}

LuaValue::LuaValue(LuaTable t) {
    // An empty reference leaves the value as Nil, so a Table value built here holds a valid
    // reference at that moment.
    if (t.IsValid()) {
        type_ = Type::Table;
        v_ = static_cast<LuaRef>(std::move(t));
    }
}

LuaValue::LuaValue(LuaFunction f) {
    if (f.IsValid()) {
        type_ = Type::Function;
        v_ = static_cast<LuaRef>(std::move(f));
    }
}

LuaValue LuaValue::FromStack(lua_State* L, int index) {
    LuaValue v;
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            break;
        case LUA_TBOOLEAN:
            v.type_ = Type::Boolean;
            v.v_ = lua_toboolean(L, index) != 0;
            break;
        case LUA_TNUMBER:
            v.type_ = Type::Number;
            v.v_ = static_cast<double>(lua_tonumber(L, index));
            break;
        case LUA_TSTRING: {
            size_t len = 0;
            // The slot is known to be a string here, so lua_tolstring does not rewrite a number in
            // place. Taking the length keeps embedded zero bytes.
            const char* s = lua_tolstring(L, index, &len);
            v.type_ = Type::String;
            v.v_ = std::string(s, len);
            break;
        }
        case LUA_TTABLE:
            v.type_ = Type::Table;
            v.v_ = LuaRef(L, index);
            break;
        case LUA_TFUNCTION:
            v.type_ = Type::Function;
            v.v_ = LuaRef(L, index);
            break;
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA:
            v.type_ = Type::Userdata;
            v.v_ = LuaRef(L, index);
            break;
        default:
            v.type_ = Type::Other;
            v.v_ = LuaRef(L, index);
            break;
    }
    return v;
}

void LuaValue::Push(lua_State* L) const {
    switch (type_) {
        case Type::Nil:
            lua_pushnil(L);
            break;
        case Type::Boolean:
            lua_pushboolean(L, std::get<bool>(v_));
            break;
        case Type::Number:
            lua_pushnumber(L, std::get<double>(v_));
            break;
        case Type::String: {
            const auto& s = std::get<std::string>(v_);
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        default:
            // The remaining types all hold a LuaRef, so std::get cannot fail here.
            std::get<LuaRef>(v_).Push(L);
            break;
    }
}

bool LuaValue::AsBool() const {
    if (type_ == Type::Nil) return false;
    if (type_ == Type::Boolean) return std::get<bool>(v_);
    return true;
}

double LuaValue::AsNumber() const {
    // There is no Lua-style coercion: the string "5" gives 0, not 5.
    return type_ == Type::Number ? std::get<double>(v_) : 0.0;
}

const std::string& LuaValue::AsString() const {
    return type_ == Type::String ? std::get<std::string>(v_) : kEmpty;
}

LuaTable LuaValue::AsTable() const {
    return type_ == Type::Table ? LuaTable(std::get<LuaRef>(v_)) : LuaTable();
}

LuaFunction LuaValue::AsFunction() const {
    return type_ == Type::Function ? LuaFunction(std::get<LuaRef>(v_)) : LuaFunction();
}

LuaRef LuaValue::AsRef() const {
    if (const auto* r = std::get_if<LuaRef>(&v_)) return *r;
    return {};
}

bool LuaValue::operator==(const LuaValue& other) const {
    if (type_ != other.type_) return false;
    // Numbers are all stored as double, so LuaValue(3) equals LuaValue(3.0), while NaN does not
    // equal itself.
    return v_ == other.v_;
}

}  // namespace corvanta::platform::lua
