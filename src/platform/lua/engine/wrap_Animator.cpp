// Corvanta.Animator with its controller, clips and state information: scripts set parameters,
// play states by name or hash, change the speed and read the current state.
#include <memory>
#include <string>

#include "platform/engine/animation/Animator.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::AnimationClip;
using engine::AnimationEvent;
using engine::Animator;
using engine::AnimatorController;
using engine::AnimatorStateInfo;

namespace {

// Common end of the three AddEvent overloads scripts see. `kind` says which of `i`, `f` and `s`
// carries the parameter; the callers pass 0 or an empty string for the others. AddEvent(0.5,
// "Hit", 3) from a script arrives with kind Int, i = 3, f = 0 and an empty s.
void AddEvent(AnimationClip& clip, float time, const std::string& function,
              AnimationEvent::Parameter kind, int i, float f, std::string s) {
    if (function.empty()) throw std::runtime_error("an animation event needs a function name");
    AnimationEvent e;
    // Only NaN and infinities are refused here; the time is not compared with the clip's length.
    e.time = CheckFinite(time, "the event's time");
    e.functionName = function;
    e.parameter = kind;
    e.intParameter = i;
    e.floatParameter = f;
    e.stringParameter = std::move(s);
    // The clip is touched last, so a missing function name or a bad time throws with its events
    // unchanged.
    clip.AddEvent(std::move(e));
}

}  // namespace

// Publishes AnimationClip with Asset as its base, which must already be in the module. The
// properties are given getters only, so scripts read a clip's facts and change it just through
// AddEvent. That method is registered once per parameter form: none, number and string.
void RegisterLua_AnimationClip(LuaModule& m) {
    using P = AnimationEvent::Parameter;
    m.Class<AnimationClip, engine::Asset>("AnimationClip")
        .Property("length", &AnimationClip::Length)
        .Property("isLooping", &AnimationClip::Loop)
        .Property("frameRate", &AnimationClip::FrameRate)
        .Property("eventCount",
                  [](const AnimationClip& c) { return static_cast<int>(c.Events().size()); })
        // AddEvent(time, function[, parameter]): the parameter's Lua type picks its kind
        // (integers as int, other numbers as float, strings).
        .Method("AddEvent", [](AnimationClip& c, float t,
                               const std::string& fn) { AddEvent(c, t, fn, P::None, 0, 0, {}); })
        .Method("AddEvent",
                [](AnimationClip& c, float t, const std::string& fn, double v) {
                    // Lua 5.1 numbers are doubles, so a script's 3 and 3.0 look the same; a round
                    // trip through int tells whole values from fractions. 3.0 becomes 3 and
                    // matches, giving an Int event; 2.5 becomes 2 and differs, giving a Float
                    // event with 2.5.
                    if (v == static_cast<double>(static_cast<int>(v)))
                        AddEvent(c, t, fn, P::Int, static_cast<int>(v), 0, {});
                    else
                        AddEvent(c, t, fn, P::Float, 0, static_cast<float>(v), {});
                })
        .Method("AddEvent", [](AnimationClip& c, float t, const std::string& fn,
                               const std::string& s) { AddEvent(c, t, fn, P::String, 0, 0, s); });
}

// Must run after RegisterLua_Asset, since Asset is the base named here. RegisterEngineLua also
// publishes AnimationClip just before, the class of the clips this property lists.
void RegisterLua_AnimatorController(LuaModule& m) {
    m.Class<AnimatorController, engine::Asset>("AnimatorController")
        .Property("animationClips", &AnimatorController::AnimationClips);
}

// Publishes two classes: the state information, which has no base, and then Animator, which needs
// Behaviour published before it.
void RegisterLua_Animator(LuaModule& m) {
    // The fields are read-only, so a script can inspect a state through this object but cannot
    // steer the animator with it; that takes the methods of Animator below.
    m.Class<AnimatorStateInfo>("AnimatorStateInfo")
        .ReadOnlyField("shortNameHash", &AnimatorStateInfo::shortNameHash)
        .ReadOnlyField("fullPathHash", &AnimatorStateInfo::fullPathHash)
        .ReadOnlyField("normalizedTime", &AnimatorStateInfo::normalizedTime)
        .ReadOnlyField("length", &AnimatorStateInfo::length)
        .ReadOnlyField("speed", &AnimatorStateInfo::speed)
        .ReadOnlyField("loop", &AnimatorStateInfo::loop)
        .Method("IsName",
                [](const AnimatorStateInfo& s, const std::string& name) { return s.IsName(name); });

    // Most methods come in pairs, one taking an int hash and one a name. StringToHash is static,
    // so a script can turn a name into its hash once, without an animator, and pass the number
    // from then on. Play also comes in three lengths, for example Play(hash), Play(hash, 0) and
    // Play(hash, 0, 0.5), the last giving a normalized start time. Speed, that start time and the
    // step of Update go through CheckFinite first, so a NaN or infinity raises an error before the
    // animator is called.
    m.Class<Animator, engine::Behaviour>("Animator")
        .Static("StringToHash",
                [](const std::string& name) { return Animator::StringToHash(name); })
        .Property(
            "runtimeAnimatorController", [](const Animator& a) { return a.Controller(); },
            [](Animator& a, std::shared_ptr<AnimatorController> c) {
                // The setter receives its own shared pointer and moves it on, so the animator is
                // handed a share of the controller's ownership without an extra copy.
                a.SetController(std::move(c));
            })
        .Property("speed", &Animator::Speed,
                  [](Animator& a, float v) { a.SetSpeed(CheckFinite(v, "speed")); })
        .Property("layerCount", &Animator::LayerCount)
        // Hash forms first: a number is never taken for a state name.
        .Method("Play", [](Animator& a, int hash) { a.Play(hash); })
        .Method("Play", [](Animator& a, int hash, int layer) { a.Play(hash, layer); })
        .Method("Play", [](Animator& a, int hash, int layer,
                           float t) { a.Play(hash, layer, CheckFinite(t, "normalizedTime")); })
        .Method("Play", [](Animator& a, const std::string& state) { a.Play(state); })
        .Method("Play",
                [](Animator& a, const std::string& state, int layer) { a.Play(state, layer); })
        .Method("Play", [](Animator& a, const std::string& state, int layer,
                           float t) { a.Play(state, layer, CheckFinite(t, "normalizedTime")); })
        .Method("HasState", &Animator::HasState)
        .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
        .Method("Update", [](Animator& a, float dt) { a.Update(CheckFinite(dt, "deltaTime")); })
        .Method("SetInteger", [](Animator& a, int h, int v) { a.SetInteger(h, v); })
        .Method("SetInteger", [](Animator& a, const std::string& n, int v) { a.SetInteger(n, v); })
        .Method("GetInteger", [](const Animator& a, int h) { return a.GetInteger(h); })
        .Method("GetInteger",
                [](const Animator& a, const std::string& n) { return a.GetInteger(n); })
        .Method("SetFloat", [](Animator& a, int h, float v) { a.SetFloat(h, v); })
        .Method("SetFloat", [](Animator& a, const std::string& n, float v) { a.SetFloat(n, v); })
        .Method("GetFloat", [](const Animator& a, int h) { return a.GetFloat(h); })
        .Method("GetFloat", [](const Animator& a, const std::string& n) { return a.GetFloat(n); })
        .Method("SetBool", [](Animator& a, int h, bool v) { a.SetBool(h, v); })
        .Method("SetBool", [](Animator& a, const std::string& n, bool v) { a.SetBool(n, v); })
        .Method("GetBool", [](const Animator& a, int h) { return a.GetBool(h); })
        .Method("GetBool", [](const Animator& a, const std::string& n) { return a.GetBool(n); })
        .Method("SetTrigger", [](Animator& a, int h) { a.SetTrigger(h); })
        .Method("SetTrigger", [](Animator& a, const std::string& n) { a.SetTrigger(n); })
        .Method("ResetTrigger", [](Animator& a, int h) { a.ResetTrigger(h); })
        .Method("ResetTrigger", [](Animator& a, const std::string& n) { a.ResetTrigger(n); });
}

}  // namespace corvanta::platform::lua::engine_wrap
