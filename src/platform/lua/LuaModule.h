// Publication of C++ to Lua: module tables ("Corvanta", "Mina", "" for globals), their
// functions, values and enums, and classes with methods, statics, properties and fields.
// Publishing the same name again adds an overload; overloads are tried in order and the
// first whose arity and argument types fit is called.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/lua/LuaBind.h"

namespace corvanta::platform::lua {

template <class T>
class ClassBuilder;

using EnumValues = std::initializer_list<std::pair<const char*, double>>;

class LuaModule {
  public:
    // The table at the dotted `path` below the globals, created as needed ("" is the globals
    // table itself).
    LuaModule(lua_State* L, std::string path);

    template <class F>
    LuaModule& Function(const std::string& name, F f) {
        AddFunction(name, detail::MakeOverload(L_, std::move(f)));
        return *this;
    }
    template <class V>
    LuaModule& Value(const std::string& name, const V& v) {
        PushTable();
        lua::Push(L_, v);
        lua_setfield(L_, -2, name.c_str());
        lua_pop(L_, 1);
        return *this;
    }
    // A table of name -> number.
    LuaModule& Enum(const std::string& name, EnumValues values);
    // Publishes class T (derived from the already published Base) as `name` in this module.
    template <class T, class Base = void>
    ClassBuilder<T> Class(const std::string& name);
    LuaModule Module(const std::string& name) const;

    const std::string& Path() const { return path_; }
    lua_State* State() const { return L_; }
    void PushTable() const;

  private:
    void AddFunction(const std::string& name, Overload overload);
    std::string Qualified(const std::string& name) const {
        return path_.empty() ? name : path_ + "." + name;
    }

    lua_State* L_;
    LuaRuntime* runtime_;
    std::string path_;
};

template <class T>
class ClassBuilder {
  public:
    ClassBuilder(lua_State* L, ClassInfo& cls) : L_(L), cls_(cls) {}

    // Class.New(args...) -> a new T owned by Lua (shared holder; engine-style types are never
    // constructed this way).
    template <class... A>
    ClassBuilder& Constructor() {
        return Static("New", [](A... a) {
            // An aggregate is built with braces: not every compiler we build with takes
            // parentheses for one.
            if constexpr (std::is_constructible_v<T, A...>)
                return std::make_shared<T>(std::forward<A>(a)...);
            else
                return std::make_shared<T>(T{std::forward<A>(a)...});
        });
    }
    // An instance method: a member function pointer, or a callable taking T& (or const T&)
    // first. Also reachable as Class.Name(obj, ...).
    template <class F>
    ClassBuilder& Method(const std::string& name, F f) {
        Add(name, detail::MakeOverload(L_, detail::ToCallable<T>(std::move(f))), true);
        return *this;
    }
    template <class F>
    ClassBuilder& Static(const std::string& name, F f) {
        Add(name, detail::MakeOverload(L_, std::move(f)), false);
        return *this;
    }
    // obj.name reads through `getter` (member function or callable taking const T&) and, when
    // given, writes through `setter` (member function or callable taking T& and the value).
    template <class G>
    ClassBuilder& Property(const std::string& name, G getter) {
        auto g = detail::ToCallable<T>(std::move(getter));
        MemberInfo& m = NewMember(name, false);
        SetGetter(m, std::move(g));
        return *this;
    }
    template <class G, class S>
    ClassBuilder& Property(const std::string& name, G getter, S setter) {
        auto g = detail::ToCallable<T>(std::move(getter));
        auto s = detail::ToCallable<T>(std::move(setter));
        MemberInfo& m = NewMember(name, false);
        SetGetter(m, std::move(g));
        SetSetter(m, std::move(s));
        return *this;
    }
    template <class G>
    ClassBuilder& StaticProperty(const std::string& name, G getter) {
        MemberInfo& m = NewMember(name, true);
        SetStaticGetter(m, std::move(getter));
        return *this;
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(const std::string& name, G getter, S setter) {
        MemberInfo& m = NewMember(name, true);
        SetStaticGetter(m, std::move(getter));
        SetStaticSetter(m, std::move(setter));
        return *this;
    }
    // A data member, read and written by value.
    template <class M>
    ClassBuilder& Field(const std::string& name, M T::*member) {
        return Property(
            name, [member](const T& self) -> M { return self.*member; },
            [member](T& self, M v) { self.*member = std::move(v); });
    }
    template <class M>
    ClassBuilder& ReadOnlyField(const std::string& name, M T::*member) {
        return Property(name, [member](const T& self) -> M { return self.*member; });
    }
    ClassBuilder& Enum(const std::string& name, EnumValues values) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, cls_.classTableRef);
        lua_createtable(L_, 0, static_cast<int>(values.size()));
        for (const auto& [k, v] : values) {
            lua_pushnumber(L_, v);
            lua_setfield(L_, -2, k);
        }
        lua_setfield(L_, -2, name.c_str());
        lua_pop(L_, 1);
        return *this;
    }
    template <class V>
    ClassBuilder& Constant(const std::string& name, const V& v) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, cls_.classTableRef);
        lua::Push(L_, v);
        lua_setfield(L_, -2, name.c_str());
        lua_pop(L_, 1);
        return *this;
    }

    ClassInfo& Info() const { return cls_; }

  private:
    MemberInfo& NewMember(const std::string& name, bool isStatic) {
        MemberInfo& m = cls_.runtime->NewMember(name, &cls_, isStatic);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, isStatic ? cls_.staticsRef : cls_.membersRef);
        lua_pushstring(L_, name.c_str());
        lua_pushlightuserdata(L_, &m);
        lua_rawset(L_, -3);
        lua_pop(L_, 1);
        if (!isStatic) cls_.runtime->MarkHasProperties(cls_);
        return m;
    }
    template <class G>
    static void SetGetter(MemberInfo& m, G g) {
        m.getter = std::make_shared<G>(std::move(g));
        m.get = [](lua_State* L, const MemberInfo& info) {
            const G& fn = *static_cast<const G*>(info.getter.get());
            return detail::PushResult<decltype(fn(*CheckObject<T>(L, 1)))>(
                L, fn(*CheckObject<T>(L, 1)));
        };
    }
    template <class S>
    static void SetSetter(MemberInfo& m, S s) {
        m.setter = std::make_shared<S>(std::move(s));
        m.set = [](lua_State* L, const MemberInfo& info) {
            using V = std::tuple_element_t<1, typename detail::Signature<S>::Args>;
            const S& fn = *static_cast<const S*>(info.setter.get());
            T& self = *CheckObject<T>(L, 1);
            fn(self, CheckValue<V>(L, info));
        };
    }
    template <class G>
    static void SetStaticGetter(MemberInfo& m, G g) {
        m.getter = std::make_shared<G>(std::move(g));
        m.get = [](lua_State* L, const MemberInfo& info) {
            const G& fn = *static_cast<const G*>(info.getter.get());
            return detail::PushResult<decltype(fn())>(L, fn());
        };
    }
    template <class S>
    static void SetStaticSetter(MemberInfo& m, S s) {
        m.setter = std::make_shared<S>(std::move(s));
        m.set = [](lua_State* L, const MemberInfo& info) {
            using V = std::tuple_element_t<0, typename detail::Signature<S>::Args>;
            const S& fn = *static_cast<const S*>(info.setter.get());
            fn(CheckValue<V>(L, info));
        };
    }
    // The assigned value (index 3), with the property named in the message.
    template <class V>
    static decltype(auto) CheckValue(lua_State* L, const MemberInfo& info) {
        try {
            return Stack<V>::Check(L, 3);
        } catch (const LuaArgError& e) {
            throw std::runtime_error("bad value for property '" + info.name + "' (" + e.Detail() +
                                     ")");
        }
    }
    void Add(const std::string& name, Overload overload, bool instance) {
        FunctionInfo*& f = cls_.functions[name];
        const bool created = f == nullptr;
        if (created) f = &cls_.runtime->NewFunction(name, cls_.fullName + "." + name);
        f->overloads.push_back(std::move(overload));
        if (created) {
            lua_rawgeti(L_, LUA_REGISTRYINDEX, cls_.classTableRef);
            cls_.runtime->PushFunction(L_, *f);
            lua_setfield(L_, -2, name.c_str());
            lua_pop(L_, 1);
        }
        if (instance) {
            lua_rawgeti(L_, LUA_REGISTRYINDEX, cls_.membersRef);
            lua_pushstring(L_, name.c_str());
            lua_rawget(L_, -2);
            if (lua_isnil(L_, -1)) {
                lua_pop(L_, 1);
                lua_pushstring(L_, name.c_str());
                lua_rawgeti(L_, LUA_REGISTRYINDEX, cls_.classTableRef);
                lua_pushstring(L_, name.c_str());
                lua_rawget(L_, -2);
                lua_remove(L_, -2);
                lua_rawset(L_, -3);
            } else {
                lua_pop(L_, 1);
            }
            lua_pop(L_, 1);
        }
    }

    lua_State* L_;
    ClassInfo& cls_;
};

template <class T, class Base>
ClassBuilder<T> LuaModule::Class(const std::string& name) {
    ClassInfo* parent = nullptr;
    void* (*toParent)(void*) = nullptr;
    void* (*fromParent)(void*) = nullptr;
    if constexpr (!std::is_void_v<Base>) {
        static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
        parent = runtime_->Find<Base>();
        if (!parent) ThrowUnpublished(typeid(Base));
        toParent = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
        fromParent = [](void* p) -> void* { return static_cast<T*>(static_cast<Base*>(p)); };
    }
    ClassInfo& cls = runtime_->CreateClass(ClassIdOf<T>(), typeid(T), name, Qualified(name), parent,
                                           toParent, fromParent);
    PushTable();
    lua_rawgeti(L_, LUA_REGISTRYINDEX, cls.classTableRef);
    lua_setfield(L_, -2, name.c_str());
    lua_pop(L_, 1);
    return ClassBuilder<T>(L_, cls);
}

}  // namespace corvanta::platform::lua
