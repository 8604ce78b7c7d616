// The toolkit's tweener and per-frame timers, both run in the frame's update phase.
// A tweener moves a value of one to three floats (a float, a 2-D or a 3-D vector) from a start
// to an end over a duration with an easing curve, after an optional delay; it calls its update
// callback every frame it runs and its completion callback once at the end. Tweeners may name a
// target object, so that every tweener of a widget can be killed together.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/math/Vector3.h"

namespace corvanta::platform::ui {

enum class UiEase {
    Linear,
    SineIn,
    SineOut,
    SineInOut,
    QuadIn,
    QuadOut,
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    BackIn,
    BackOut,
    BackInOut,
    BounceOut,
    ElasticOut,
};
// The eased progress for t in 0..1.
float Ease(UiEase ease, float t);

class UiTweener : public std::enable_shared_from_this<UiTweener> {
  public:
    using Callback = std::function<void(UiTweener&)>;

    UiTweener& SetEase(UiEase ease) {
        ease_ = ease;
        return *this;
    }
    UiTweener& SetDelay(float seconds) {
        delay_ = seconds;
        return *this;
    }
    UiTweener& SetTarget(const void* target) {
        target_ = target;
        return *this;
    }
    UiTweener& OnUpdate(Callback cb) {
        onUpdate_ = std::move(cb);
        return *this;
    }
    // Replaces any earlier completion callback.
    UiTweener& OnComplete(Callback cb) {
        onComplete_ = std::move(cb);
        return *this;
    }
    // Ignores the time scale.
    UiTweener& SetIgnoreTimeScale(bool ignore) {
        ignoreTimeScale_ = ignore;
        return *this;
    }

    UiEase GetEase() const { return ease_; }
    float Delay() const { return delay_; }
    float Duration() const { return duration_; }
    const void* Target() const { return target_; }
    int Dimensions() const { return dims_; }
    // The current value (unused components are 0).
    const engine::Vector3& Value() const { return value_; }
    float NormalizedTime() const;
    bool Completed() const { return completed_; }
    bool Killed() const { return killed_; }

    // Stops the tweener; with complete, it jumps to the end and calls its completion first.
    void Kill(bool complete = false);

    // Advances by dt seconds (the tween system calls this).
    void Update(float dt);

  private:
    friend class UiTween;
    friend class UiTweenSystem;
    engine::Vector3 start_, end_, value_;
    int dims_ = 1;
    float duration_ = 0, delay_ = 0, elapsed_ = 0;
    UiEase ease_ = UiEase::QuadOut;
    const void* target_ = nullptr;
    bool completed_ = false, killed_ = false, ignoreTimeScale_ = false;
    Callback onUpdate_, onComplete_;
};

using UiTweenerPtr = std::shared_ptr<UiTweener>;

// Starting and killing tweeners; they run in the current engine's update phase.
class UiTween {
  public:
    static UiTweenerPtr To(float start, float end, float duration);
    static UiTweenerPtr To(engine::Vector2 start, engine::Vector2 end, float duration);
    static UiTweenerPtr To(engine::Vector3 start, engine::Vector3 end, float duration);
    // Calls back after `delay` seconds (a tweener of no value).
    static UiTweenerPtr DelayedCall(float delay);
    static bool IsTweening(const void* target);
    static void Kill(const void* target, bool complete = false);
    static std::size_t Running();
};

class UiTweenSystem final : public engine::EngineSystem {
  public:
    static constexpr engine::FramePhase kPhase = engine::FramePhase::Update;
    static constexpr int kOrder = 0;
    void RunPhase(engine::FramePhase phase) override;
    void Add(UiTweenerPtr t) { adding_.push_back(std::move(t)); }
    std::vector<UiTweenerPtr>& All() { return tweens_; }
    std::vector<UiTweenerPtr>& Adding() { return adding_; }

  private:
    std::vector<UiTweenerPtr> tweens_, adding_;
};

// Per-frame and interval timers: a callback every frame, or every `interval` seconds for
// `repeat` times (0: until removed). Callbacks are keyed by the id Add answers.
class UiTimers final : public engine::EngineSystem {
  public:
    static constexpr engine::FramePhase kPhase = engine::FramePhase::Update;
    static constexpr int kOrder = 1;
    using Callback = std::function<void()>;

    static UiTimers& Get();
    int AddUpdate(Callback cb) { return Add(0, 0, std::move(cb)); }
    int Add(float interval, int repeat, Callback cb);
    void Remove(int id);
    bool Exists(int id) const;
    std::size_t Count() const;
    void RunPhase(engine::FramePhase phase) override;

  private:
    struct Timer {
        int id;
        float interval;
        int repeat;
        float elapsed = 0;
        Callback cb;
        bool removed = false;
    };
    std::vector<Timer> timers_;
    int nextId_ = 1;
};

}  // namespace corvanta::platform::ui
