// Tweens for the scripts: plain values animated by the UI toolkit's tweener with a Lua function
// called on every update, and Lua completion callbacks on toolkit tweeners and on tweens of the
// tween library. Errors raised by the Lua callbacks are logged and never reach the tweeners; the
// Lua references are dropped once a tween ends.
#pragma once

#include <memory>

#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/lua/LuaFunction.h"
#include "platform/lua/LuaValue.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UiTween.h"

namespace corvanta {

class TweenUtils {
  public:
    using Tweener = platform::ui::UiTweenerPtr;
    static Tweener TweenFloat(float start, float end, float duration,
                              platform::lua::LuaFunction OnUpdate);
    static Tweener TweenVector2(platform::engine::Vector2 start, platform::engine::Vector2 end,
                                float duration, platform::lua::LuaFunction OnUpdate);
    static Tweener TweenVector3(platform::engine::Vector3 start, platform::engine::Vector3 end,
                                float duration, platform::lua::LuaFunction OnUpdate);
    static void SetEase(const Tweener& tweener, platform::ui::UiEase ease);
    static void SetDelay(const Tweener& tweener, float delay);
    static void SetTarget(const Tweener& tweener, const void* target);
    // func() or, with a self, func(self).
    static void OnComplete(const Tweener& tweener, platform::lua::LuaFunction func,
                           platform::lua::LuaValue self = {});
    static void OnComplete(const std::shared_ptr<platform::tween::Tween>& tween,
                           platform::lua::LuaFunction func, platform::lua::LuaValue self = {});
};

}  // namespace corvanta
