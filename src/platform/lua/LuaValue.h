// Any Lua value on the C++ side: nil, boolean, number, string, or a reference to a table,
// function or other object. Results of calls come back as a list of these.
#pragma once

#include <string>
#include <variant>

#include "platform/lua/LuaFunction.h"
#include "platform/lua/LuaTable.h"

namespace corvanta::platform::lua {

class LuaValue {
  public:
    enum class Type { Nil, Boolean, Number, String, Table, Function, Userdata, Other };

    LuaValue() = default;
    LuaValue(std::nullptr_t) {}
    LuaValue(bool b) : type_(Type::Boolean), v_(b) {}
    LuaValue(int n) : type_(Type::Number), v_(static_cast<double>(n)) {}
    LuaValue(double n) : type_(Type::Number), v_(n) {}
    LuaValue(const char* s) : type_(Type::String), v_(std::string(s)) {}
    LuaValue(std::string s) : type_(Type::String), v_(std::move(s)) {}
    LuaValue(LuaTable t);
    LuaValue(LuaFunction f);

    static LuaValue FromStack(lua_State* L, int index);
    void Push(lua_State* L) const;

    Type GetType() const { return type_; }
    bool IsNil() const { return type_ == Type::Nil; }
    bool IsNumber() const { return type_ == Type::Number; }
    bool IsString() const { return type_ == Type::String; }
    // Lua truthiness: everything but nil and false.
    bool AsBool() const;
    double AsNumber() const;              // 0 when not a number
    const std::string& AsString() const;  // empty when not a string
    LuaTable AsTable() const;             // empty when not a table
    LuaFunction AsFunction() const;       // empty when not a function
    LuaRef AsRef() const;                 // the reference of tables, functions, userdata and others

    bool operator==(const LuaValue& other) const;

  private:
    Type type_ = Type::Nil;
    std::variant<std::monostate, bool, double, std::string, LuaRef> v_;
};

}  // namespace corvanta::platform::lua
