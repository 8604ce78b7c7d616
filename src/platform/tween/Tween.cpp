/*
 * Carries one tween through its life: waiting out the delay, reading the start values, applying
 * eased progress and finishing. Advance, Complete and Kill all lead to Finish, which drops the
 * driver and both callbacks. Callbacks may end the tween in the middle of a step, so finished_ is
 * tested again after the update callback. Time is one running total in elapsed_, and the position
 * is worked out from it afresh at each step.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/engine/system/Log.h"

namespace corvanta::platform::tween {
namespace {

// Tells a handle that never had an object from one whose object has died. An expired weak_ptr
// still shares its control block and so orders apart from a default-made one, while expired() is
// true for both.
template <class T>
bool IsEmpty(const std::weak_ptr<T>& w) {
    const std::weak_ptr<T> empty;
    return !w.owner_before(empty) && !empty.owner_before(w);
}

// Frame times are floats: fifty steps of 0.02 s fall a hair short of one second, and a tween of
// one second should still end on the fiftieth frame.
constexpr double kTimeEpsilon = 1e-5;

float NonNegative(float v) {
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

}  // namespace

// hasTarget_ reads the member target_, as the parameter has been moved from by then; this needs
// target_ to be declared before hasTarget_ in the class.
Tween::Tween(Driver driver, float duration, engine::Handle<engine::Object> target)
    : driver_(std::move(driver)),
      duration_(NonNegative(duration)),
      target_(std::move(target)),
      hasTarget_(!IsEmpty(target_.Weak())) {}

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    delay_ = NonNegative(seconds);
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetUnscaledTime(bool unscaled) {
    unscaled_ = unscaled;
    return *this;
}

Tween& Tween::SetTarget(engine::Handle<engine::Object> target) {
    target_ = std::move(target);
    hasTarget_ = !IsEmpty(target_.Weak());
    return *this;
}

Tween& Tween::OnUpdate(Callback callback) {
    if (!finished_)
        onUpdate_ = callback ? std::make_shared<Callback>(std::move(callback)) : nullptr;
    return *this;
}

Tween& Tween::OnComplete(Callback callback) {
    if (!finished_)
        onComplete_ = callback ? std::make_shared<Callback>(std::move(callback)) : nullptr;
    return *this;
}

void Tween::Start() {
    started_ = true;
    if (driver_.start) driver_.start();
}

float Tween::EndProgress() const {
    // Two yoyo loops run 0 to 1 and back to 0, so an even count rests at the start value. An
    // endless tween has no last loop and takes 1 when completed by hand.
    if (loopType_ == LoopType::Yoyo && loops_ > 0 && loops_ % 2 == 0) return 0.0f;
    return 1.0f;
}

float Tween::EasedAt(double position) const {
    // Avoids dividing by zero; an endless tween without duration is held at its end value.
    if (duration_ <= 0.0f) return Evaluate(ease_, EndProgress());
    const double loopPosition = position / duration_;
    const double loop = std::floor(loopPosition);
    float t = static_cast<float>(loopPosition - loop);
    // Odd loops are mirrored: with a duration of 2, position 2.5 gives 1.25, so loop 1 and t 0.25,
    // which becomes 0.75.
    if (loopType_ == LoopType::Yoyo && std::fmod(loop, 2.0) == 1.0) t = 1.0f - t;
    return Evaluate(ease_, t);
}

bool Tween::Advance(float dt) {
    if (finished_) return false;
    if (TargetGone()) {
        Finish(false, false);
        return false;
    }
    if (std::isfinite(dt) && dt > 0.0f) elapsed_ += dt;
    if (elapsed_ + kTimeEpsilon < delay_) return true;
    if (!started_) Start();
    const double position = std::max(0.0, elapsed_ - delay_);
    const bool done =
        loops_ > 0 && position + kTimeEpsilon >= static_cast<double>(duration_) * loops_;
    // The last step can't go through EasedAt: three loops of 1 s end at position 3.0, which it
    // would take for the start of a fourth loop with t 0.
    if (driver_.apply) driver_.apply(done ? Evaluate(ease_, EndProgress()) : EasedAt(position));
    Invoke(onUpdate_, "update");
    if (finished_) return false;  // killed or completed by its own callback
    if (done) Finish(true, true);
    return !finished_;
}

void Tween::Complete(bool withCallbacks) {
    if (finished_) return;
    if (TargetGone()) {
        Finish(false, false);
        return;
    }
    // A tween completed during its delay has no start values yet, and apply works from them.
    if (!started_) Start();
    if (driver_.apply) driver_.apply(Evaluate(ease_, EndProgress()));
    if (withCallbacks) {
        Invoke(onUpdate_, "update");
        if (finished_) return;
    }
    Finish(true, withCallbacks);
}

void Tween::Kill(bool complete) {
    if (finished_) return;
    if (complete) {
        Complete(false);
        return;
    }
    Finish(false, false);
}

void Tween::Finish(bool completed, bool callComplete) {
    // Set before the completion callback runs, so a Kill or Complete from inside it returns at
    // once and the callback can't run twice.
    finished_ = true;
    completed_ = completed;
    // The callbacks (and whatever they hold, such as script functions) go with the tween's
    // end even while someone still holds the tween itself.
    std::shared_ptr<Callback> complete = std::move(onComplete_);
    onComplete_.reset();
    onUpdate_.reset();
    driver_ = {};
    if (callComplete) Invoke(complete, "completion");
}

void Tween::Invoke(const std::shared_ptr<Callback>& callback, const char* which) {
    if (!callback) return;
    // Held here so that the callback may replace itself or kill the tween while it runs.
    std::shared_ptr<Callback> keep = callback;
    try {
        (*keep)();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Tween ") + which + " callback failed: " + e.what());
    } catch (...) {
        engine::Log::Error(std::string("Tween ") + which + " callback failed");
    }
}

}  // namespace corvanta::platform::tween
