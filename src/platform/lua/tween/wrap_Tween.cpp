// Corvanta.Tween with the Corvanta.Ease and Corvanta.LoopType tables: the tween library as the
// scripts see it. Tweens are made by the host's services (Util.DoMove and its kin); scripts
// configure, query and stop them here.
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/tween/TweenLua.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tween.h"

namespace corvanta::platform::lua {
namespace {

namespace tw = platform::tween;
namespace lua = platform::lua;

tw::Ease CheckEase(int ease) {
    if (ease < 0 || ease >= tw::kEaseCount)
        throw std::out_of_range("no ease numbered " + std::to_string(ease));
    return static_cast<tw::Ease>(ease);
}

// A script function as a tween callback. Its errors reach the tween, which logs them and goes
// on; the reference goes with the tween's end.
tw::Tween::Callback ScriptCallback(lua::LuaFunction fn) {
    if (!fn.IsValid()) return {};
    return [fn = std::move(fn)] { fn.Invoke(); };
}

void RegisterLua_Ease(lua::LuaModule& m) {
    lua_State* L = m.State();
    m.PushTable();
    lua_createtable(L, 0, tw::kEaseCount);
    for (int i = 0; i < tw::kEaseCount; ++i) {
        lua_pushnumber(L, i);
        lua_setfield(L, -2, tw::EaseName(static_cast<tw::Ease>(i)));
    }
    lua_setfield(L, -2, "Ease");
    lua_pop(L, 1);
    m.Enum("LoopType", {{"Restart", 0}, {"Yoyo", 1}});
}

void RegisterLua_Tween(lua::LuaModule& m) {
    using tw::Tween;
    m.Class<Tween>("Tween")
        .Property("isActive", &Tween::IsActive)
        .Property("isPlaying", &Tween::IsPlaying)
        .Property("isComplete", &Tween::IsComplete)
        .Property("duration", &Tween::Duration)
        .Property("delay", &Tween::Delay)
        .Property("elapsed", &Tween::Elapsed)
        .Property("loops", &Tween::Loops)
        .Property("ease", [](const Tween& t) { return static_cast<int>(t.GetEase()); })
        // The setters answer the tween, so that calls chain.
        .Method("SetEase",
                [](Tween& t, int ease) { return t.SetEase(CheckEase(ease)).shared_from_this(); })
        .Method("SetDelay", [](Tween& t, float s) { return t.SetDelay(s).shared_from_this(); })
        .Method("SetLoops",
                [](Tween& t, int loops, std::optional<int> type) {
                    return t
                        .SetLoops(loops, type.value_or(0) == 1 ? tw::LoopType::Yoyo
                                                               : tw::LoopType::Restart)
                        .shared_from_this();
                })
        .Method(
            "SetUnscaledTime",
            [](Tween& t, bool unscaled) { return t.SetUnscaledTime(unscaled).shared_from_this(); })
        .Method("OnUpdate",
                [](Tween& t, lua::LuaFunction fn) {
                    return t.OnUpdate(ScriptCallback(std::move(fn))).shared_from_this();
                })
        .Method("OnComplete",
                [](Tween& t, lua::LuaFunction fn) {
                    return t.OnComplete(ScriptCallback(std::move(fn))).shared_from_this();
                })
        .Method("Complete",
                [](Tween& t, std::optional<bool> withCallbacks) {
                    t.Complete(withCallbacks.value_or(false));
                })
        .Method("Kill",
                [](Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); });
}

}  // namespace

void RegisterTweenLua(LuaState& state) {
    LuaModule m = state.Module("Corvanta");
    RegisterLua_Ease(m);
    RegisterLua_Tween(m);
}

}  // namespace corvanta::platform::lua
