/*
 * Keeps the list of running tweens and steps them once per frame, with scaled or unscaled time as
 * each asks. Passes that may run callbacks walk a copy of the list, whose shared pointers keep the
 * tweens alive, and clear finished entries from the real list afterwards. Tweens ended during a
 * pass are skipped by the IsActive test when their turn comes.
 */
#include "platform/tween/TweenSystem.h"

#include <algorithm>

#include "platform/engine/system/Time.h"

namespace corvanta::platform::tween {

TweenSystem& TweenSystem::Current() {
    return engine::Engine::Current().Service<TweenSystem>();
}

const TweenPtr& TweenSystem::Add(const TweenPtr& tween) {
    // Null is never stored, so the loops over tweens_ use the pointer unchecked. The frame number
    // is what RunPhase later compares.
    if (tween) tweens_.push_back({tween, engine::Time::FrameCount()});
    return tween;
}

template <class F>
int TweenSystem::ForTarget(const engine::Handle<engine::Object>& target, F&& f) {
    // A copy: callbacks may add or end tweens meanwhile.
    std::vector<Entry> snapshot = tweens_;
    int count = 0;
    for (const Entry& e : snapshot) {
        // Tested as each entry is reached, not beforehand: a tween already ended by another's
        // callback is neither touched nor counted.
        if (e.tween->IsActive() && e.tween->HasTarget() && e.tween->Target() == target) {
            f(*e.tween);
            ++count;
        }
    }
    DropFinished();
    return count;
}

int TweenSystem::Complete(const engine::Handle<engine::Object>& target, bool withCallbacks) {
    return ForTarget(target, [withCallbacks](Tween& t) { t.Complete(withCallbacks); });
}

int TweenSystem::Kill(const engine::Handle<engine::Object>& target, bool complete) {
    return ForTarget(target, [complete](Tween& t) { t.Kill(complete); });
}

int TweenSystem::KillAll(bool complete) {
    std::vector<Entry> snapshot = tweens_;
    int count = 0;
    for (const Entry& e : snapshot) {
        if (!e.tween->IsActive()) continue;
        e.tween->Kill(complete);
        ++count;
    }
    DropFinished();
    return count;
}

std::vector<TweenPtr> TweenSystem::TweensOf(const engine::Handle<engine::Object>& target) const {
    std::vector<TweenPtr> out;
    for (const Entry& e : tweens_)
        if (e.tween->IsActive() && e.tween->HasTarget() && e.tween->Target() == target)
            out.push_back(e.tween);
    return out;
}

int TweenSystem::ActiveCount() const {
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(),
                                          [](const Entry& e) { return e.tween->IsActive(); }));
}

void TweenSystem::RunPhase(engine::FramePhase) {
    const long frame = engine::Time::FrameCount();
    const float scaled = engine::Time::DeltaTime();
    const float unscaled = engine::Time::UnscaledDeltaTime();
    std::vector<Entry> snapshot = tweens_;
    for (const Entry& e : snapshot) {
        // A tween stamped with frame 12 is held back while 12 >= 12 and gets its first step in
        // frame 13.
        if (e.frame >= frame || !e.tween->IsActive()) continue;
        e.tween->Advance(e.tween->UnscaledTime() ? unscaled : scaled);
    }
    DropFinished();
}

void TweenSystem::DropFinished() {
    std::erase_if(tweens_, [](const Entry& e) { return !e.tween->IsActive(); });
}

}  // namespace corvanta::platform::tween
