// The classes Corvanta.Util's value and tween services hand to the scripts: the Util
// collections (Corvanta.UtilList, Corvanta.UtilDict), tweens (Corvanta.Tween with the
// Corvanta.Ease and Corvanta.LoopType tables) and, until the engine publication has it, the
// camera the orthographic-size tween drives.
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine/render/Camera.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tween.h"
#include "scripting/UtilDict.h"
#include "scripting/UtilList.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
namespace lua = platform::lua;
namespace tw = platform::tween;
using lua::LuaValue;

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

void PublishEase(lua::LuaModule& m) {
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

void PublishTween(lua::LuaModule& m) {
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

void PublishCollections(lua::LuaModule& m) {
    m.Class<UtilList>("UtilList")
        .Constructor<>()
        .Property("Count", &UtilList::Count)
        .Property("isStringList",
                  [](const UtilList& l) { return l.GetKind() == UtilList::Kind::String; })
        .Method("Add", &UtilList::Add)
        .Method("Get", [](const UtilList& l, int i) { return l.Get(i); })
        .Method("Set", &UtilList::Set)
        .Method("Insert", &UtilList::Insert)
        .Method("RemoveAt", &UtilList::RemoveAt)
        .Method("Remove", &UtilList::Remove)
        .Method("Contains", &UtilList::Contains)
        .Method("IndexOf", &UtilList::IndexOf)
        .Method("Clear", &UtilList::Clear)
        .Method("ToTable", [](const UtilList& l) { return l.Items(); });
    m.Class<UtilDict>("UtilDict")
        .Constructor<>()
        .Property("Count", &UtilDict::Count)
        .Method("Add", &UtilDict::Add)
        .Method("Set", &UtilDict::Set)
        .Method("Get", [](const UtilDict& d, const std::string& key) { return d.Get(key); })
        .Method("TryGet", &UtilDict::TryGet)
        .Method("ContainsKey", &UtilDict::ContainsKey)
        .Method("Remove", &UtilDict::Remove)
        .Method("Clear", &UtilDict::Clear)
        .Method("Keys", &UtilDict::Keys)
        .Method("ToTable", [](const UtilDict& d) { return d.Items(); });
}

// The orthographic-size tween takes a camera; the engine publication may not carry one yet.
void PublishCameraIfMissing(lua::LuaModule& m) {
    lua::LuaRuntime* runtime = lua::LuaRuntime::From(m.State());
    if (!runtime || runtime->Find<eng::Camera>() || !runtime->Find<eng::Behaviour>()) return;
    using eng::Camera;
    m.Class<Camera, eng::Behaviour>("Camera")
        .Property("orthographic", &Camera::Orthographic, &Camera::SetOrthographic)
        .Property("orthographicSize", &Camera::OrthographicSize, &Camera::SetOrthographicSize)
        .Property("fieldOfView", &Camera::FieldOfView, &Camera::SetFieldOfView)
        .Property("nearClipPlane", &Camera::NearClipPlane, &Camera::SetNearClipPlane)
        .Property("farClipPlane", &Camera::FarClipPlane, &Camera::SetFarClipPlane)
        .Property("depth", &Camera::Depth, &Camera::SetDepth)
        .Property("cullingMask", &Camera::CullingMask, &Camera::SetCullingMask);
}

}  // namespace

void RegisterLua_UtilValueTypes(lua::LuaState& state) {
    lua::LuaModule m = state.Module("Corvanta");
    PublishEase(m);
    PublishTween(m);
    PublishCollections(m);
    PublishCameraIfMissing(m);
}

}  // namespace corvanta
