// One running tween: a value of a target object driven from its start to its end over a
// duration, shaped by an easing curve, with an optional delay, loops and callbacks. Tweens are
// made by the shortcuts of Tweens and stepped by the engine's TweenSystem once per frame.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/scene/Object.h"
#include "platform/tween/Ease.h"

namespace corvanta::platform::tween {

enum class LoopType {
    Restart = 0,  // every loop runs from the start value to the end value
    Yoyo = 1,     // odd loops run backwards
};

class Tween : public std::enable_shared_from_this<Tween> {
  public:
    using Callback = std::function<void()>;
    // What a tween drives: `start` reads the start values when the delay is over, `apply`
    // writes the value for an eased progress (0 at the start, 1 at the end; Back and Elastic
    // curves go beyond).
    struct Driver {
        std::function<void()> start;
        std::function<void(float eased)> apply;
    };

    Tween(Driver driver, float duration, engine::Handle<engine::Object> target);
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // --- settings, chainable; best given before the first frame ---
    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    // `loops` runs in all (-1: forever; 0 counts as 1).
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Unscaled tweens go on while the time scale is 0 (pause screens).
    Tween& SetUnscaledTime(bool unscaled);
    // Replaces the target used by Complete/Kill by target; a destroyed target stops the tween.
    Tween& SetTarget(engine::Handle<engine::Object> target);
    // Called after every update that changed the value. A tween keeps one of each; setting
    // another replaces it.
    Tween& OnUpdate(Callback callback);
    // Called once when the tween reaches its end by itself (or by Complete with callbacks).
    Tween& OnComplete(Callback callback);

    Ease GetEase() const { return ease_; }
    float Duration() const { return duration_; }
    float Delay() const { return delay_; }
    int Loops() const { return loops_; }
    LoopType GetLoopType() const { return loopType_; }
    bool UnscaledTime() const { return unscaled_; }
    const engine::Handle<engine::Object>& Target() const { return target_; }
    bool HasTarget() const { return hasTarget_; }
    // Seconds run so far, delay included.
    float Elapsed() const { return elapsed_; }

    // Neither completed nor killed (it may still be waiting for its delay).
    bool IsActive() const { return !finished_; }
    // The delay is over and the start values are taken.
    bool IsPlaying() const { return started_ && !finished_; }
    // Reached its end (by itself or by Complete).
    bool IsComplete() const { return completed_; }

    // Jumps to the end value and finishes. The update and completion callbacks run only when
    // `withCallbacks`. Nothing for a tween that is no longer active.
    void Complete(bool withCallbacks = false);
    // Stops where it is, without callbacks; with `complete`, it first jumps to its end as
    // Complete(false) does.
    void Kill(bool complete = false);

    // Advances by `dt` seconds; answers whether the tween is still active. A tween whose
    // target has been destroyed stops silently. Called by the TweenSystem.
    bool Advance(float dt);

  private:
    bool TargetGone() const { return hasTarget_ && !target_.Alive(); }
    void Start();
    // The eased progress after `position` seconds of running (delay excluded).
    float EasedAt(double position) const;
    float EndProgress() const;
    void Finish(bool completed, bool callComplete);
    static void Invoke(const std::shared_ptr<Callback>& callback, const char* which);

    Driver driver_;
    float duration_;
    float delay_ = 0.0f;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Ease ease_ = Ease::Unset;
    bool unscaled_ = false;
    engine::Handle<engine::Object> target_;
    bool hasTarget_ = false;
    std::shared_ptr<Callback> onUpdate_;
    std::shared_ptr<Callback> onComplete_;
    double elapsed_ = 0.0;
    bool started_ = false;
    bool finished_ = false;
    bool completed_ = false;
};

using TweenPtr = std::shared_ptr<Tween>;

}  // namespace corvanta::platform::tween
