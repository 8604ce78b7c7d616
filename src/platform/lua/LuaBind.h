// Turns C++ callables into Lua functions: arguments are checked with LuaStack (left to right),
// results pushed (a std::tuple gives several results, a reference to a published object pushes
// that object rather than a copy). Used by LuaModule/ClassBuilder and for C++ callbacks pushed
// to Lua.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/lua/LuaStack.h"

namespace corvanta::platform::lua {

namespace detail {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (*)(A...)> {};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

template <class R>
int PushResult(lua_State* L, R&& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (IsTuple<D>::value) {
        std::apply(
            [L](auto&&... e) { (PushResult<decltype(e)>(L, std::forward<decltype(e)>(e)), ...); },
            std::forward<R>(r));
        return static_cast<int>(std::tuple_size_v<D>);
    } else if constexpr (std::is_lvalue_reference_v<R> && ObjectType<D>) {
        PushObject(L, &r);
        return 1;
    } else {
        LuaStack<D>::Push(L, r);
        return 1;
    }
}

template <class F, class ArgsTuple>
struct Binder;

template <class F, class... A>
struct Binder<F, std::tuple<A...>> {
    using R = typename Signature<F>::Ret;

    static int Call(lua_State* L, const void* p) {
        return Invoke(L, *static_cast<const F*>(p), std::index_sequence_for<A...>{});
    }
    template <std::size_t... I>
    static int Invoke(lua_State* L, const F& f, std::index_sequence<I...>) {
        // Braced initialisation checks the arguments left to right.
        std::tuple<decltype(Stack<A>::Check(L, 1))...> args{Stack<A>::Check(L, I + 1)...};
        if constexpr (std::is_void_v<R>) {
            std::apply(f, std::move(args));
            return 0;
        } else {
            return PushResult<R>(L, std::apply(f, std::move(args)));
        }
    }
    // Fits when there are no more arguments than parameters and each parameter takes its
    // argument; a parameter past the last argument sees "none", which only the ones that may be
    // absent (functions, tables, objects, optionals) take.
    static bool Match(lua_State* L) { return MatchAt(L, std::index_sequence_for<A...>{}); }
    template <std::size_t... I>
    static bool MatchAt(lua_State* L, std::index_sequence<I...>) {
        return lua_gettop(L) <= static_cast<int>(sizeof...(A)) && (Stack<A>::Is(L, I + 1) && ...);
    }
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static std::string Describe([[maybe_unused]] lua_State* L) {
        std::string s = "(";
        bool first = true;
        ((s += (first ? "" : ", ") + Stack<A>::Name(L), first = false), ...);
        return s + ")";
    }
};

template <class F>
using BinderOf = Binder<F, typename Signature<F>::Args>;

// Callables of member function pointers need a concrete signature; this builds one.
template <class T, class M>
struct MemberCallable;
template <class T, class R, class C, class... A>
struct MemberCallable<T, R (C::*)(A...)> {
    R (C::*m)(A...);
    R operator()(T& self, A... a) const { return (self.*m)(std::forward<A>(a)...); }
};
template <class T, class R, class C, class... A>
struct MemberCallable<T, R (C::*)(A...) const> {
    R (C::*m)(A...) const;
    R operator()(const T& self, A... a) const { return (self.*m)(std::forward<A>(a)...); }
};
template <class T, class R, class C, class... A>
struct MemberCallable<T, R (C::*)(A...) noexcept> : MemberCallable<T, R (C::*)(A...)> {};
template <class T, class R, class C, class... A>
struct MemberCallable<T, R (C::*)(A...) const noexcept> {
    R (C::*m)(A...) const noexcept;
    R operator()(const T& self, A... a) const { return (self.*m)(std::forward<A>(a)...); }
};

template <class T, class F>
auto ToCallable(F f) {
    if constexpr (std::is_member_function_pointer_v<F>) {
        return MemberCallable<T, F>{f};
    } else {
        return f;
    }
}

template <class F>
Overload MakeOverload(lua_State* L, F f) {
    Overload o;
    o.fn = std::make_shared<F>(std::move(f));
    o.call = &BinderOf<F>::Call;
    o.match = &BinderOf<F>::Match;
    o.arity = BinderOf<F>::kArity;
    o.signature = BinderOf<F>::Describe(L);
    return o;
}

// Userdata block of a C++ callable pushed to Lua.
struct CallableBox {
    void (*destroy)(CallableBox*);
    int (*call)(lua_State*, const void*);
};
void* NewCallableBox(lua_State* L, std::size_t size);
// Gives the constructed box on top of the stack its metatable and replaces it by the closure.
void FinishCallableBox(lua_State* L);

}  // namespace detail

template <class F>
void PushCallable(lua_State* L, F f) {
    struct Box : detail::CallableBox {
        F fn;
    };
    void* memory = detail::NewCallableBox(L, sizeof(Box));
    auto* box = new (memory) Box{{nullptr, nullptr}, std::move(f)};
    box->call = [](lua_State* S, const void* p) {
        return detail::BinderOf<F>::Call(S, &static_cast<const Box*>(p)->fn);
    };
    box->destroy = [](detail::CallableBox* b) { static_cast<Box*>(b)->~Box(); };
    detail::FinishCallableBox(L);
}

}  // namespace corvanta::platform::lua
