/*
 * Runs toolkit tweens whose updates and endings call Lua functions. Each factory creates a tween
 * between two values, hangs a guarded Lua call on its updates and returns the tweener, on which
 * the setters and OnComplete can then act. Lua calls go through SafeCall, which turns exceptions
 * into log lines, and the endings given by scripts go through Completion, which also lets go of
 * the Lua references. The setters and OnComplete ignore a null tween.
 */
#include "ui_widgets/TweenUtils.h"

#include <exception>
#include <string>

#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"

namespace corvanta {

using platform::engine::Log;
using platform::lua::LuaFunction;
using platform::lua::LuaValue;
using platform::ui::UiTweener;

namespace {

// An invalid function counts as no callback. Exceptions derived from std::exception are caught,
// and `what` names the callback in the log line.
template <class... A>
void SafeCall(const LuaFunction& fn, const char* what, const A&... args) {
    if (!fn.IsValid()) return;
    try {
        fn.Call(args...);
    } catch (const std::exception& e) {
        Log::Error(std::string("TweenUtils ") + what + ": " + e.what());
    }
}

// The completion call, after which both references are dropped (the callback holding them is
// the tweener's only copy and is released with it).
std::function<void()> Completion(LuaFunction func, LuaValue self) {
    // The lambda is mutable because it changes its captured references after the call. With func
    // reset, running it a second time calls nothing.
    return [func = std::move(func), self = std::move(self)]() mutable {
        if (self.IsNil())
            SafeCall(func, "OnComplete");
        else
            SafeCall(func, "OnComplete", self);
        func.Reset();
        self = LuaValue();
    };
}

}  // namespace

TweenUtils::Tweener TweenUtils::TweenFloat(float start, float end, float duration,
                                           LuaFunction OnUpdate) {
    auto t = platform::ui::UiTween::To(start, end, duration);
    // A single float travels in the x component of the tweener's value.
    t->OnUpdate([fn = OnUpdate](UiTweener& tw) { SafeCall(fn, "OnUpdate", tw.Value().x); });
    // Ending drops the update function (the tweener clears its callbacks when it completes).
    t->OnComplete([](UiTweener& tw) { tw.OnUpdate(nullptr); });
    return t;
}

TweenUtils::Tweener TweenUtils::TweenVector2(platform::engine::Vector2 start,
                                             platform::engine::Vector2 end, float duration,
                                             LuaFunction OnUpdate) {
    auto t = platform::ui::UiTween::To(start, end, duration);
    t->OnUpdate([fn = OnUpdate](UiTweener& tw) {
        SafeCall(fn, "OnUpdate", platform::engine::Vector2{tw.Value().x, tw.Value().y});
    });
    t->OnComplete([](UiTweener& tw) { tw.OnUpdate(nullptr); });
    return t;
}

TweenUtils::Tweener TweenUtils::TweenVector3(platform::engine::Vector3 start,
                                             platform::engine::Vector3 end, float duration,
                                             LuaFunction OnUpdate) {
    auto t = platform::ui::UiTween::To(start, end, duration);
    t->OnUpdate([fn = OnUpdate](UiTweener& tw) { SafeCall(fn, "OnUpdate", tw.Value()); });
    t->OnComplete([](UiTweener& tw) { tw.OnUpdate(nullptr); });
    return t;
}

void TweenUtils::SetEase(const Tweener& t, platform::ui::UiEase ease) {
    if (t) t->SetEase(ease);
}
void TweenUtils::SetDelay(const Tweener& t, float delay) {
    if (t) t->SetDelay(delay);
}
// Passes a bare address, which keeps nothing alive.
void TweenUtils::SetTarget(const Tweener& t, const void* target) {
    if (t) t->SetTarget(target);
}

void TweenUtils::OnComplete(const Tweener& t, LuaFunction func, LuaValue self) {
    if (!t) return;
    auto done = Completion(std::move(func), std::move(self));
    // The toolkit hands its callback the tweener, while Completion's function takes no argument,
    // so this lambda drops it; the overload for the tween library passes that function on
    // directly.
    t->OnComplete([done = std::move(done)](UiTweener&) mutable { done(); });
}

void TweenUtils::OnComplete(const std::shared_ptr<platform::tween::Tween>& t, LuaFunction func,
                            LuaValue self) {
    if (!t) return;
    t->OnComplete(Completion(std::move(func), std::move(self)));
}

}  // namespace corvanta
