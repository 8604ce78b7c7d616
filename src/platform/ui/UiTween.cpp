/*
 * Advances tweeners and timers once per frame from the engine clock. UiTween::To queues a tweener
 * in the system's adding list; the next RunPhase moves it to the running list, updates it and
 * afterwards drops the finished ones. Callbacks may start or kill tweeners and timers during a
 * pass, so new tweeners wait in the queue, removed timers are just marked, and erasing happens
 * after the loop.
 */
#include "platform/ui/UiTween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace corvanta::platform::ui {

namespace {

constexpr float kPi = 3.14159265358979f;

// Four parabolas joined end to end. At t = 1 the last gives about 7.5625 * 0.0455^2 + 0.984375 =
// 1, so the curve lands on the end.
float BounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) return t -= 1.5f / 2.75f, 7.5625f * t * t + 0.75f;
    if (t < 2.5f / 2.75f) return t -= 2.25f / 2.75f, 7.5625f * t * t + 0.9375f;
    return t -= 2.625f / 2.75f, 7.5625f * t * t + 0.984375f;
}

UiTweenSystem& System() {
    return engine::Engine::Current().Service<UiTweenSystem>();
}

}  // namespace

float Ease(UiEase e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float s = 1.70158f, s2 = s * 1.525f;
    switch (e) {
        case UiEase::Linear:
            return t;
        case UiEase::SineIn:
            return 1 - std::cos(t * kPi / 2);
        case UiEase::SineOut:
            return std::sin(t * kPi / 2);
        case UiEase::SineInOut:
            return -(std::cos(kPi * t) - 1) / 2;
        case UiEase::QuadIn:
            return t * t;
        case UiEase::QuadOut:
            return 1 - (1 - t) * (1 - t);
        case UiEase::QuadInOut:
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case UiEase::CubicIn:
            return t * t * t;
        case UiEase::CubicOut:
            return 1 - std::pow(1 - t, 3.0f);
        case UiEase::CubicInOut:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case UiEase::BackIn:
            // Dips below 0 before rising, to about -0.1 near t = 0.42, so values may leave the
            // range from start to end.
            return (s + 1) * t * t * t - s * t * t;
        case UiEase::BackOut:
            return 1 + (s + 1) * std::pow(t - 1, 3.0f) + s * std::pow(t - 1, 2.0f);
        case UiEase::BackInOut:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((s2 + 1) * 2 * t - s2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((s2 + 1) * (t * 2 - 2) + s2) + 2) / 2;
        case UiEase::BounceOut:
            return BounceOut(t);
        case UiEase::ElasticOut:
            // The formula gives about 1.0005 at t = 1, so both ends are returned exactly.
            if (t == 0 || t == 1) return t;
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    }
    return t;
}

float UiTweener::NormalizedTime() const {
    // Avoids dividing by zero; Update still puts a zero-length tweener on its end value.
    if (duration_ <= 0) return completed_ ? 1.0f : 0.0f;
    return std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
}

void UiTweener::Kill(bool complete) {
    if (killed_ || completed_) return;
    if (complete) {
        value_ = end_;
        // Set before the callbacks, so a Kill from inside one returns at the first test.
        completed_ = true;
        // Keeps the tweener alive if a callback drops the last other reference; it must already be
        // owned by a shared_ptr.
        auto keep = shared_from_this();
        if (onUpdate_) onUpdate_(*this);
        if (onComplete_) {
            auto cb = std::move(onComplete_);
            cb(*this);
        }
    }
    killed_ = true;
    onUpdate_ = nullptr;
    onComplete_ = nullptr;
}

void UiTweener::Update(float dt) {
    if (killed_ || completed_) return;
    if (delay_ > 0) {
        delay_ -= dt;
        if (delay_ > 0) return;
        // Time left over from the delay goes into the motion: delay 0.1 and dt 0.25 leave dt =
        // 0.15.
        dt = -delay_;
        delay_ = 0;
    }
    elapsed_ += dt;
    const float p = Ease(ease_, NormalizedTime());
    value_ = {start_.x + (end_.x - start_.x) * p, start_.y + (end_.y - start_.y) * p,
              start_.z + (end_.z - start_.z) * p};
    auto keep = shared_from_this();
    const bool done = elapsed_ >= duration_;
    if (done) value_ = end_;
    if (onUpdate_) onUpdate_(*this);
    // The update callback may have killed the tweener, in which case completion must not follow
    // here.
    if (done && !killed_) {
        completed_ = true;
        auto cb = std::move(onComplete_);
        onComplete_ = nullptr;
        onUpdate_ = nullptr;
        if (cb) cb(*this);
    }
}

UiTweenerPtr UiTween::To(float start, float end, float duration) {
    return To(engine::Vector3{start, 0, 0}, engine::Vector3{end, 0, 0}, duration);
}

UiTweenerPtr UiTween::To(engine::Vector2 start, engine::Vector2 end, float duration) {
    auto t = To(engine::Vector3{start.x, start.y, 0}, engine::Vector3{end.x, end.y, 0}, duration);
    t->dims_ = 2;
    return t;
}

UiTweenerPtr UiTween::To(engine::Vector3 start, engine::Vector3 end, float duration) {
    auto t = std::make_shared<UiTweener>();
    System().Add(t);
    t->start_ = t->value_ = start;
    t->end_ = end;
    t->duration_ = std::max(0.0f, duration);
    t->dims_ = 3;
    return t;
}

UiTweenerPtr UiTween::DelayedCall(float delay) {
    // Zero duration makes it complete in the update where the delay runs out; the caller's
    // OnComplete is the call.
    auto t = To(0.0f, 0.0f, 0.0f);
    t->dims_ = 0;
    t->delay_ = delay;
    return t;
}

bool UiTween::IsTweening(const void* target) {
    auto& s = System();
    // The queue is searched too, for tweeners that have not run yet.
    for (auto* list : {&s.All(), &s.Adding()})
        for (auto& t : *list)
            if (t->target_ == target && !t->killed_ && !t->completed_) return true;
    return false;
}

void UiTween::Kill(const void* target, bool complete) {
    // Null is the default target, so it would match the tweeners that named none.
    if (!target) return;
    auto& s = System();
    // Collected first, because completing runs callbacks that may add to the lists being walked.
    std::vector<UiTweenerPtr> hit;
    for (auto* list : {&s.All(), &s.Adding()})
        for (auto& t : *list)
            if (t->target_ == target) hit.push_back(t);
    for (auto& t : hit) t->Kill(complete);
}

std::size_t UiTween::Running() {
    auto& s = System();
    std::size_t n = 0;
    for (auto* list : {&s.All(), &s.Adding()})
        for (auto& t : *list) n += !t->killed_ && !t->completed_;
    return n;
}

void UiTweenSystem::RunPhase(engine::FramePhase) {
    auto& clock = engine::Engine::Current().GetClock();
    for (auto& t : adding_) tweens_.push_back(std::move(t));
    adding_.clear();
    // Tweeners started during this pass begin in the next frame.
    const std::size_t n = tweens_.size();
    for (std::size_t i = 0; i < n && i < tweens_.size(); ++i) {
        auto t = tweens_[i];
        t->Update(t->ignoreTimeScale_ ? clock.unscaledDeltaTime : clock.deltaTime);
    }
    tweens_.erase(
        std::remove_if(tweens_.begin(), tweens_.end(),
                       [](const UiTweenerPtr& t) { return t->Killed() || t->Completed(); }),
        tweens_.end());
}

UiTimers& UiTimers::Get() {
    return engine::Engine::Current().Service<UiTimers>();
}

int UiTimers::Add(float interval, int repeat, Callback cb) {
    // Ids start at 1, so 0 tells the caller that nothing was added.
    if (!cb) return 0;
    const int id = nextId_++;
    timers_.push_back({id, std::max(0.0f, interval), std::max(0, repeat), 0, std::move(cb)});
    return id;
}

// Marks the timer and leaves it in place, so indices in a running pass stay valid.
void UiTimers::Remove(int id) {
    for (auto& t : timers_)
        if (t.id == id) t.removed = true;
}

bool UiTimers::Exists(int id) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return t.id == id && !t.removed; });
}

std::size_t UiTimers::Count() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.removed; }));
}

void UiTimers::RunPhase(engine::FramePhase) {
    const float dt = engine::Engine::Current().GetClock().deltaTime;
    // Timers added by a callback start in the next frame.
    const std::size_t n = timers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (timers_[i].removed) continue;
        bool fire = timers_[i].interval <= 0;
        if (!fire) {
            timers_[i].elapsed += dt;
            if (timers_[i].elapsed >= timers_[i].interval) {
                // Keeps the remainder and fires at most once per frame: interval 0.1 and dt 0.25
                // fire once and leave 0.15 for the next frame.
                timers_[i].elapsed -= timers_[i].interval;
                fire = true;
            }
        }
        if (!fire) continue;
        // Marked before the call, so Exists is already false inside the last callback; repeat 0
        // skips the countdown and runs on.
        if (timers_[i].repeat > 0 && --timers_[i].repeat == 0) timers_[i].removed = true;
        Callback cb = timers_[i].cb;  // the vector may grow inside the call
        cb();
    }
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.removed; }),
        timers_.end());
}

}  // namespace corvanta::platform::ui
