// Value conversions between C++ and the Lua stack: LuaStack<T>::Push, Check (a bad value throws
// LuaArgError, which the call boundary words as "bad argument #n to 'f' (T expected, got U)"),
// Is (used to pick overloads) and Name (for messages). Published classes go through
// LuaObject.h; the engine's math value types are tables with the support scripts' metatables.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/engine/math/Color.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/math/Vector4.h"
#include "platform/lua/LuaCall.h"
#include "platform/lua/LuaFunction.h"
#include "platform/lua/LuaObject.h"
#include "platform/lua/LuaTable.h"
#include "platform/lua/LuaValue.h"

namespace corvanta::platform::lua {

// Published classes: by reference (Check answers T&) or by value (Push copies into a shared
// userdata; engine-style and non-copyable objects are pushed by identity instead).
template <class T, class Enable = void>
struct LuaStack {
    // The condition depends on T, so it fires when a type without a specialization of its own
    // falls through to this primary template.
    static_assert(std::is_class_v<T>, "no Lua conversion for this type");
    // Marker that the ObjectType concept looks for. The specializations below do not declare it,
    // which is how generic code tells published classes from converted values.
    static constexpr bool kObject = true;
    static void Push(lua_State* L, const T& v) {
        if constexpr (CheckedObject<T> || !std::is_copy_constructible_v<T>) {
            // Pushed by address, without a copy, so the userdata refers to the caller's own
            // object.
            PushObject(L, &v);
        } else {
            // The copy belongs to the shared pointer, so the userdata stays usable after `v` has
            // gone out of scope.
            PushSharedObject(L, std::make_shared<T>(v));
        }
    }
    static T& Check(lua_State* L, int i) { return *CheckObject<T>(L, i); }
    static bool Is(lua_State* L, int i) { return IsObjectOf<T>(L, i); }
    static std::string Name(lua_State* L) { return ClassNameOf<T>(L); }
};

template <class T>
concept ObjectType = requires {
    LuaStack<T>::kObject;
};

// Strips references and const first, so that a parameter declared `const std::string&` finds the
// std::string specialization instead of the class fallback.
template <class T>
using Stack = LuaStack<std::remove_cv_t<std::remove_reference_t<T>>>;

template <class T>
void Push(lua_State* L, const T& v) {
    Stack<T>::Push(L, v);
}

// Numbers. Integers are truncated toward zero; a number outside the target type's range is a
// bad argument rather than undefined behaviour.
template <class T>
struct LuaStack<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    // Integers travel as lua_Number, a double by default, which is exact for whole numbers up to
    // 2^53 in magnitude.
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static T Check(lua_State* L, int i) {
        int isNumber = 0;  // numbers and numeric strings, as lua_isnumber
        const double d = lua_tonumberx(L, i, &isNumber);
        if (!isNumber) ThrowArgError(L, i, "number");
        if constexpr (std::is_integral_v<T>) {
            // Truncating before the range test lets fractions at the edges through: for uint8_t,
            // 255.9 gives 255 and -0.5 gives 0, while 256 is refused. The test is written as a
            // negated "in range" so that NaN, which fails both comparisons, is refused too.
            const double t = std::trunc(d);
            if (!(t >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
                  t <= static_cast<double>(std::numeric_limits<T>::max())))
                ThrowArgError(L, i, "number in range");
            if (t >= 0x1p63) return std::numeric_limits<T>::max();  // uint64 top end
            return static_cast<T>(t);
        } else {
            return static_cast<T>(d);
        }
    }
    // Stricter than Check, which also takes numeric strings. With overloads f(number) and
    // f(string), the argument "12" therefore picks the string one.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static std::string Name(lua_State*) { return "number"; }
};

template <class T>
struct LuaStack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) {
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<U>(v)));
    }
    // The range check is that of the underlying type. A number that fits it but names no
    // enumerator is passed on, so bound code must cope with such values.
    static T Check(lua_State* L, int i) { return static_cast<T>(LuaStack<U>::Check(L, i)); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static std::string Name(lua_State*) { return "number"; }
};

template <>
struct LuaStack<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    // Follows Lua's truth rules and does not throw: nil and a missing argument are false, and the
    // number 0 is true.
    static bool Check(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static std::string Name(lua_State*) { return "boolean"; }
};

template <>
struct LuaStack<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Check(lua_State* L, int i) {
        size_t n = 0;
        // The type test comes first so that other types end in the error below. lua_tolstring
        // turns a number into a string in the stack slot itself, which is why the map readers
        // below must not use it on a number key.
        const char* s = (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER)
                            ? lua_tolstring(L, i, &n)
                            : nullptr;
        if (!s) ThrowArgError(L, i, "string");
        return std::string(s, n);
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Name(lua_State*) { return "string"; }
};

// Valid while the Lua string stays on the stack (the duration of a bound call).
template <>
struct LuaStack<std::string_view> {
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string_view Check(lua_State* L, int i) {
        size_t n = 0;
        // A number is converted in its own stack slot, so the slot ends up holding the very string
        // that the view points into.
        const char* s = (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER)
                            ? lua_tolstring(L, i, &n)
                            : nullptr;
        if (!s) ThrowArgError(L, i, "string");
        return std::string_view(s, n);
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Name(lua_State*) { return "string"; }
};

// nil and null pointers are the same thing.
template <>
struct LuaStack<const char*> {
    static void Push(lua_State* L, const char* v) {
        if (v) {
            // Measured by the terminating zero, so text after an embedded zero is not pushed; the
            // std::string form keeps it.
            lua_pushstring(L, v);
        } else {
            lua_pushnil(L);
        }
    }
    static const char* Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        // Lua ends its strings with a zero byte, so the view's data can serve as a C string. The
        // length is dropped here, and C code reading the result stops at an embedded zero.
        return LuaStack<std::string_view>::Check(L, i).data();
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnil(L, i); }
    static std::string Name(lua_State*) { return "string"; }
};
template <>
struct LuaStack<char*> : LuaStack<const char*> {};
// String literals passed to the free Push deduce T as char[N] and land here. They are pushed as C
// strings, without the terminator that N counts.
template <std::size_t N>
struct LuaStack<char[N]> : LuaStack<const char*> {};

// Byte arrays are Lua strings, embedded zeros included.
template <>
struct LuaStack<std::vector<std::uint8_t>> {
    static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static std::vector<std::uint8_t> Check(lua_State* L, int i) {
        // Goes through the string_view form, so a number is accepted as its text: 12 becomes the
        // two bytes '1' and '2'.
        std::string_view s = LuaStack<std::string_view>::Check(L, i);
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Name(lua_State*) { return "string"; }
};

template <>
struct LuaStack<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
    // Accepts whatever is there, as there is nothing to convert. Is does the real test when
    // overloads are matched.
    static std::nullptr_t Check(lua_State*, int) { return nullptr; }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
    static std::string Name(lua_State*) { return "nil"; }
};

template <class T>
struct LuaStack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) {
            Stack<T>::Push(L, *v);
        } else {
            lua_pushnil(L);
        }
    }
    // Nil or a missing argument gives nullopt. A present value of the wrong type still throws from
    // T's own Check rather than counting as absent.
    static std::optional<T> Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return Stack<T>::Check(L, i);
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
    static std::string Name(lua_State* L) { return Stack<T>::Name(L) + "?"; }
};

namespace detail {
// Makes a relative index absolute, so it stays right while values are pushed: -1 with five values
// on the stack becomes 5. Indices at or below LUA_REGISTRYINDEX are pseudo-indices, not stack
// positions, and pass through unchanged.
inline int AbsIndex(lua_State* L, int i) {
    return i > 0 || i <= LUA_REGISTRYINDEX ? i : lua_gettop(L) + i + 1;
}
}  // namespace detail

// Arrays: tables 1..n.
template <class T, class A>
struct LuaStack<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T, A>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        int n = 0;
        for (const auto& e : v) {
            // An element that pushes nil, such as an empty optional, leaves a hole in the table.
            // Lua may then report a shorter length, and Check would read back fewer elements.
            Stack<T>::Push(L, e);
            lua_rawseti(L, -2, ++n);
        }
    }
    static std::vector<T, A> Check(lua_State* L, int i) {
        // Needed twice: the loop pushes elements above the table, and errors must name the
        // caller's argument.
        i = detail::AbsIndex(L, i);
        if (lua_type(L, i) != LUA_TTABLE) ThrowArgError(L, i, "table");
        // The array length decides what is read. Entries with other keys are ignored without an
        // error.
        const int n = static_cast<int>(lua_objlen(L, i));
        std::vector<T, A> out;
        out.reserve(n);
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            try {
                out.push_back(Stack<T>::Check(L, -1));
            } catch (const LuaArgError& e) {
                // The inner error refers to the temporary slot of the element, so it is rethrown
                // for argument `i` with the position in front. Nested arrays build up a path, such
                // as "element 2: element 3: ...". The element is still on the stack at this point;
                // Get and Invoke below drop it with StackRestore.
                throw LuaArgError(i, "element " + std::to_string(k) + ": " + e.Detail());
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static std::string Name(lua_State*) { return "table"; }
};

// String-keyed maps: tables with string keys.
template <class M>
struct LuaStringMapStack {
    using T = typename M::mapped_type;
    static void Push(lua_State* L, const M& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            lua_pushlstring(L, k.data(), k.size());
            Stack<T>::Push(L, v);
            // Pops the key and the value, leaving the table on top for the next round. A value
            // pushed as nil stores nothing, so its key is missing from the table.
            lua_rawset(L, -3);
        }
    }
    static M Check(lua_State* L, int i) {
        i = detail::AbsIndex(L, i);
        if (lua_type(L, i) != LUA_TTABLE) ThrowArgError(L, i, "table");
        M out;
        // A nil key starts the traversal. Each lua_next call then takes the previous key off the
        // top and pushes the next key and its value, or pushes nothing at the end.
        lua_pushnil(L);
        while (lua_next(L, i)) {
            // lua_tolstring on a number key would turn it into a string and break lua_next.
            if (lua_type(L, -2) != LUA_TSTRING)
                throw LuaArgError(i, "table with string keys expected");
            size_t n = 0;
            const char* k = lua_tolstring(L, -2, &n);
            try {
                // Any in-place conversion by the value's Check touches the value slot alone, so
                // the key that lua_next needs stays as it was.
                out.emplace(std::string(k, n), Stack<T>::Check(L, -1));
            } catch (const LuaArgError& e) {
                throw LuaArgError(i, "field '" + std::string(k, n) + "': " + e.Detail());
            }
            // Drops the value and leaves the key on top, where lua_next expects it.
            lua_pop(L, 1);
        }
        return out;
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static std::string Name(lua_State*) { return "table"; }
};
template <class T, class C, class A>
struct LuaStack<std::map<std::string, T, C, A>>
    : LuaStringMapStack<std::map<std::string, T, C, A>> {};
template <class T, class H, class E, class A>
struct LuaStack<std::unordered_map<std::string, T, H, E, A>>
    : LuaStringMapStack<std::unordered_map<std::string, T, H, E, A>> {};

// Integer-keyed maps: tables with number keys, each key checked against the key type's range.
template <class K, class T, class C, class A>
requires(std::is_integral_v<K> && !std::is_same_v<K, bool>) struct LuaStack<std::map<K, T, C, A>> {
    using M = std::map<K, T, C, A>;
    static void Push(lua_State* L, const M& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            lua_pushnumber(L, static_cast<lua_Number>(k));
            Stack<T>::Push(L, v);
            lua_rawset(L, -3);
        }
    }
    static M Check(lua_State* L, int i) {
        i = detail::AbsIndex(L, i);
        if (lua_type(L, i) != LUA_TTABLE) ThrowArgError(L, i, "table");
        M out;
        lua_pushnil(L);
        while (lua_next(L, i)) {
            if (lua_type(L, -2) != LUA_TNUMBER)
                throw LuaArgError(i, "table with number keys expected");
            const lua_Number key = lua_tonumber(L, -2);
            try {
                // Stack<K>::Check truncates, so without this test the keys 1 and 1.5 would both
                // become 1, and emplace would silently keep whichever came first. Infinity passes
                // here, since it equals its own truncation, but fails the range check on the next
                // line.
                if (key != std::trunc(key)) throw LuaArgError(i, "whole number key expected");
                out.emplace(Stack<K>::Check(L, -2), Stack<T>::Check(L, -1));
            } catch (const LuaArgError& e) {
                char text[32];
                // Fourteen significant digits with sign, point and exponent take at most 21
                // characters, so the buffer is large enough. A key of 1.5 gives "key 1.5: whole
                // number key expected".
                std::snprintf(text, sizeof text, "%.14g", key);
                throw LuaArgError(i, std::string("key ") + text + ": " + e.Detail());
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static std::string Name(lua_State*) { return "table"; }
};

template <>
struct LuaStack<LuaRef> {
    static void Push(lua_State* L, const LuaRef& v) { v.Push(L); }
    static LuaRef Check(lua_State* L, int i) { return LuaRef(L, i); }
    // Matches whatever is passed, even a missing argument. As overloads are tried in order, one
    // that takes a LuaRef should come after more specific ones, or it will win over them.
    static bool Is(lua_State*, int) { return true; }
    static std::string Name(lua_State*) { return "any"; }
};

template <>
struct LuaStack<LuaFunction> {
    static void Push(lua_State* L, const LuaFunction& v) { v.Push(L); }
    // Nil or nothing gives an empty function, which fails when it is called rather than here. The
    // type test is exact, so a table with a __call metamethod is refused.
    static LuaFunction Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (lua_type(L, i) != LUA_TFUNCTION) ThrowArgError(L, i, "function");
        return LuaFunction(L, i);
    }
    // nil (or nothing) is an absent function, in overloaded functions as in single ones.
    static bool Is(lua_State* L, int i) {
        return lua_type(L, i) == LUA_TFUNCTION || lua_isnoneornil(L, i);
    }
    static std::string Name(lua_State*) { return "function"; }
};

template <>
struct LuaStack<LuaTable> {
    static void Push(lua_State* L, const LuaTable& v) { v.Push(L); }
    // Nil or nothing gives an empty reference, on which Get and Set throw. Userdata are refused
    // even if they can be indexed like tables.
    static LuaTable Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (lua_type(L, i) != LUA_TTABLE) ThrowArgError(L, i, "table");
        return LuaTable(L, i);
    }
    static bool Is(lua_State* L, int i) {
        return lua_type(L, i) == LUA_TTABLE || lua_isnoneornil(L, i);
    }
    static std::string Name(lua_State*) { return "table"; }
};

template <>
struct LuaStack<LuaValue> {
    static void Push(lua_State* L, const LuaValue& v) { v.Push(L); }
    static LuaValue Check(lua_State* L, int i) { return LuaValue::FromStack(L, i); }
    static bool Is(lua_State*, int) { return true; }
    static std::string Name(lua_State*) { return "any"; }
};

// Shared and raw pointers of published classes (nil is a null pointer).
template <class T>
struct LuaStack<T*, std::enable_if_t<std::is_class_v<T>>> {
    static void Push(lua_State* L, T* v) { PushObject(L, v); }
    static T* Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        // Const is stripped because classes are looked up by their plain type; a `const T*`
        // parameter takes the same userdata as `T*`.
        return CheckObject<std::remove_cv_t<T>>(L, i);
    }
    // Nil fits a pointer to any class, so when several overloads differ in pointer type alone, a
    // nil argument goes to the first of them.
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || IsObjectOf<std::remove_cv_t<T>>(L, i);
    }
    static std::string Name(lua_State* L) { return ClassNameOf<std::remove_cv_t<T>>(L); }
};

template <class T>
struct LuaStack<std::shared_ptr<T>> {
    static void Push(lua_State* L, const std::shared_ptr<T>& v) { PushSharedObject(L, v); }
    // The result shares ownership, so C++ code may keep it after the call returns. The raw pointer
    // form above gives no such hold on the object.
    static std::shared_ptr<T> Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        return CheckSharedObject<std::remove_cv_t<T>>(L, i);
    }
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || IsObjectOf<std::remove_cv_t<T>>(L, i);
    }
    static std::string Name(lua_State* L) { return ClassNameOf<std::remove_cv_t<T>>(L); }
};

// Checked handles of engine objects (anything with Weak() answering a weak_ptr and a
// constructor from shared_ptr): held weakly like the objects themselves.
template <template <class> class H, class T>
requires requires(const H<T>& h) {
    { h.Weak() } -> std::convertible_to<std::weak_ptr<T>>;
    H<T>(std::shared_ptr<T>());
}
struct LuaStack<H<T>> {
    static void Push(lua_State* L, const H<T>& h) {
        // Locking both tests for a destroyed object, which becomes nil, and keeps a live one in
        // place until the push below is done.
        std::shared_ptr<T> s = h.Weak().lock();
        if (!s) {
            lua_pushnil(L);
            return;
        }
        PushWeakObject<T>(L, s.get(), h.Weak());
    }
    static H<T> Check(lua_State* L, int i) {
        // Nil gives a default-constructed handle, the counterpart of Push answering nil for an
        // expired one.
        if (lua_isnoneornil(L, i)) return H<T>();
        return H<T>(CheckSharedObject<T>(L, i));
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsObjectOf<T>(L, i); }
    static std::string Name(lua_State* L) { return ClassNameOf<T>(L); }
};

// Math value types: plain tables {x=, y=, ...} with the support scripts' metatable; read back
// from any table with those fields.
namespace detail {
// Describes how a math type maps to table fields. The names must follow the order of the floats in
// the C++ type, because values are copied as raw memory. `needed` may not exceed `count`, and
// `count` may not exceed 4; fields from `needed` up to `count` take their default when the table
// lacks them.
struct ValueFields {
    LuaRuntime::ValueType type;
    const char* names[4];
    int count;   // fields written
    int needed;  // fields a table must have to count as this type
    float defaults[4];
};
void PushValueFields(lua_State* L, const ValueFields& f, const float* values);
// Leaves the stack as it found it. On false, `values` may be partly written and must not be used.
bool ReadValueFields(lua_State* L, int index, const ValueFields& f, float* values);
// Looks at the needed fields alone. A table {x=1, y=2} passes for Vector2, Vector3 and Vector4
// alike, so the order of overloads decides between them.
bool IsValueTable(lua_State* L, int index, const ValueFields& f);
// A const at namespace scope has internal linkage unless declared extern. These are defined in the
// .cpp and serve as template arguments by reference, so the name must mean the same object
// wherever it is used.
extern const ValueFields kVector2Fields, kVector3Fields, kVector4Fields, kQuaternionFields,
    kColorFields;
}  // namespace detail

// Shared conversion for the math types, with the descriptor as a compile-time argument. It relies
// on V being exactly `count` floats in field order; the size half of that is asserted in the .cpp.
template <class V, const detail::ValueFields& F>
struct LuaValueTypeStack {
    static void Push(lua_State* L, const V& v) {
        float values[4];
        std::memcpy(values, &v, sizeof(float) * F.count);
        detail::PushValueFields(L, F, values);
    }
    static V Check(lua_State* L, int i) {
        float values[4];
        // ThrowArgError has to leave by exception here, since `values` may be only partly filled
        // after a failed read.
        if (!detail::ReadValueFields(L, i, F, values))
            ThrowArgError(L, i, LuaRuntime::ValueTypeName(F.type));
        V v;
        std::memcpy(&v, values, sizeof(float) * F.count);
        return v;
    }
    // Weaker than Check: {x=1, y=2, z="a"} is picked as a Vector3 because z is optional, and Check
    // then refuses it for the wrong type of z.
    static bool Is(lua_State* L, int i) { return detail::IsValueTable(L, i, F); }
    static std::string Name(lua_State*) { return LuaRuntime::ValueTypeName(F.type); }
};
template <>
struct LuaStack<engine::Vector2> : LuaValueTypeStack<engine::Vector2, detail::kVector2Fields> {};
template <>
struct LuaStack<engine::Vector3> : LuaValueTypeStack<engine::Vector3, detail::kVector3Fields> {};
template <>
struct LuaStack<engine::Vector4> : LuaValueTypeStack<engine::Vector4, detail::kVector4Fields> {};
template <>
struct LuaStack<engine::Quaternion>
    : LuaValueTypeStack<engine::Quaternion, detail::kQuaternionFields> {};
template <>
struct LuaStack<engine::Color> : LuaValueTypeStack<engine::Color, detail::kColorFields> {};

// Lua functions handed to C++ as callbacks: the wrapper keeps a reference and calls through
// ProtectedCall. C++ callables pushed to Lua become Lua functions (see LuaBind.h).
template <class F>
void PushCallable(lua_State* L, F f);

template <class R, class... Args>
struct LuaStack<std::function<R(Args...)>> {
    static void Push(lua_State* L, const std::function<R(Args...)>& f) {
        // An empty std::function becomes nil, and Check turns nil back into an empty one, so
        // absence survives the round trip.
        if (!f) {
            lua_pushnil(L);
            return;
        }
        PushCallable(L, f);
    }
    static std::function<R(Args...)> Check(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (lua_type(L, i) != LUA_TFUNCTION) ThrowArgError(L, i, "function");
        LuaFunction fn(L, i);
        // The lambda holds its own copy of `fn`, so the callback can be called after the argument
        // has left the stack. Arguments and result are converted on each call.
        return [fn](Args... args) -> R { return fn.template Invoke<R>(args...); };
    }
    static bool Is(lua_State* L, int i) {
        return lua_type(L, i) == LUA_TFUNCTION || lua_isnoneornil(L, i);
    }
    static std::string Name(lua_State*) { return "function"; }
};

// ---- LuaFunction and LuaTable members that need the conversions ----

namespace detail {
// Resets the stack height when the scope ends, by return or by exception. `top` is either an
// absolute height taken beforehand or a negative value as lua_settop understands it, counted from
// the height at the time of destruction.
struct StackRestore {
    lua_State* L;
    int top;
    ~StackRestore() { lua_settop(L, top); }
};
}  // namespace detail

// Calls the function and returns all its results. They are copied into LuaValues before the stack
// is restored.
template <class... Args>
std::vector<LuaValue> LuaFunction::Call(const Args&... args) const {
    lua_State* L = State();
    if (!L) PushForCall();  // throws
    const int top = lua_gettop(L);
    // Set up before the first push, so an argument whose conversion throws leaves no handler,
    // function or earlier arguments behind.
    detail::StackRestore restore{L, top};
    const int handler = top + 1;
    PushHandlerAndFunction(L);
    (lua::Push(L, args), ...);
    ProtectedCallWithHandler(L, handler, static_cast<int>(sizeof...(Args)), LUA_MULTRET);
    std::vector<LuaValue> results;
    // The results replace the function and its arguments, directly above the handler. With the
    // handler at 4 and two results at 5 and 6, n is 6 - 4 = 2.
    const int n = lua_gettop(L) - handler;
    results.reserve(n);
    for (int i = 1; i <= n; ++i) results.push_back(LuaValue::FromStack(L, handler + i));
    return results;
}

namespace detail {
// Values whose conversion neither throws on the way in nor leaves anything on the stack on the
// way out: a call with only these needs no record of the stack height (only running out of
// memory could leave the handler and the function behind).
template <class T>
constexpr bool kPlainValue = std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                             std::is_same_v<T, std::string> ||
                             std::is_same_v<T, std::string_view> ||
                             std::is_same_v<T, const char*> || std::is_same_v<T, std::nullptr_t> ||
                             (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>);
}  // namespace detail

// Calls the function and converts one result to R, or drops them all for void. Plain argument and
// result types take a shorter path that addresses the stack relative to its top; the other path
// records the height first, because its conversions may throw halfway or leave values behind.
template <class R, class... Args>
R LuaFunction::Invoke(const Args&... args) const {
    lua_State* L = State();
    if (!L) PushForCall();  // throws
    constexpr int kArgs = static_cast<int>(sizeof...(Args));
    constexpr int kResults = std::is_void_v<R> ? 0 : 1;
    if constexpr ((detail::kPlainValue<Args> && ...) &&
                  (std::is_void_v<R> || detail::kPlainValue<std::remove_cvref_t<R>>)) {
        // The handler sits right below the function; a failed call pops both it and the error,
        // and a successful one leaves the handler below the result.
        PushHandlerAndFunction(L);
        (lua::Push(L, args), ...);
        // The handler lies below the function and the arguments. With two arguments the stack ends
        // in handler, function, a1, a2, so the handler is at -(2 + 2) = -4.
        ProtectedCallWithHandler(L, -(kArgs + 2), kArgs, kResults);
        if constexpr (std::is_void_v<R>) {
            // Pops one value, the handler, as a void call asks for no results.
            lua_settop(L, -2);
        } else {
            // Setting the top to -3 pops two values, the result and the handler below it. This
            // works after the conversion because a plain value leaves nothing extra on the stack.
            detail::StackRestore restore{L, -3};
            try {
                return Stack<R>::Check(L, -1);
            } catch (const LuaArgError& e) {
                // The call boundary words a LuaArgError as a bad argument of the bound function
                // being run. The fault here lies in what a callback returned, so it is rethrown as
                // a different type.
                throw LuaException("bad result (" + e.Detail() + ")");
            }
        }
    } else {
        const int top = lua_gettop(L);
        detail::StackRestore restore{L, top};
        const int handler = top + 1;
        PushHandlerAndFunction(L);
        (lua::Push(L, args), ...);
        // The handler index is absolute here, so it holds however many slots the argument
        // conversions used.
        ProtectedCallWithHandler(L, handler, kArgs, kResults);
        if constexpr (!std::is_void_v<R>) {
            try {
                return Stack<R>::Check(L, -1);
            } catch (const LuaArgError& e) {
                throw LuaException("bad result (" + e.Detail() + ")");
            }
        }
    }
}

// Reads one value and converts it to T. Whether a missing key is an error depends on T: Get<int>
// throws on nil, Get<std::optional<int>> answers nullopt and Get<bool> answers false.
template <class T, class K>
T LuaTable::Get(const K& key) const {
    lua_State* L = State();
    if (!L) throw LuaException("attempt to use an empty table reference or one of a closed state");
    // Covers the conversions of both the key and the value, so the stack height is the same after
    // success and failure.
    detail::StackRestore restore{L, lua_gettop(L)};
    Push(L);
    lua::Push(L, key);
    // The table lies at -2, just under the key. The value is then read from the top of the stack.
    ProtectedGet(L, -2);
    try {
        return Stack<T>::Check(L, -1);
    } catch (const LuaArgError& e) {
        throw LuaException("bad table value (" + e.Detail() + ")");
    }
}

// Converts and stores one key and value. A value that converts to nil, such as nullptr or an empty
// optional, clears the key of a plain table, as assigning nil does in Lua.
template <class K, class V>
void LuaTable::Set(const K& key, const V& value) const {
    lua_State* L = State();
    if (!L) throw LuaException("attempt to use an empty table reference or one of a closed state");
    detail::StackRestore restore{L, lua_gettop(L)};
    Push(L);
    lua::Push(L, key);
    lua::Push(L, value);
    // The table lies at -3, below the key and the value, which have to be pushed in that order.
    ProtectedSet(L, -3);
}

}  // namespace corvanta::platform::lua
