/*
 * Keeps a list of delayed and repeating calls and makes those that are due in RunPhase. Cancelling
 * only marks an entry, whoever asks for it; marked entries are taken out at the end of RunPhase,
 * so a running call can cancel itself or others without disturbing the walk. Calls added from
 * inside a call are first looked at in the next RunPhase.
 */
#include "platform/engine/InvokeScheduler.h"

#include <algorithm>
#include <string>

#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"

namespace corvanta::platform::engine {

namespace {
constexpr double kTimeEpsilon = 1e-6;
// A repeated call that fell behind (a long frame) catches up, within a bound.
constexpr int kMaxCallsPerFrame = 16;
}  // namespace

InvokeId InvokeScheduler::Add(std::function<void()> fn, double now, float delay, float period,
                              Object* owner) {
    Entry entry;
    entry.id = nextId_++;
    entry.fn = std::move(fn);
    entry.due = now + std::max(0.0f, delay);
    entry.period = period;
    entry.hasOwner = owner != nullptr;
    if (owner) entry.owner = Handle<Object>(owner);
    invokes_.push_back(std::move(entry));
    return invokes_.back().id;
}

void InvokeScheduler::Cancel(InvokeId id) {
    for (auto& e : invokes_)
        if (e.id == id) e.cancelled = true;
}

void InvokeScheduler::CancelOwnedBy(const Object* owner) {
    for (auto& e : invokes_)
        if (e.hasOwner && e.owner.Weak().lock().get() == owner) e.cancelled = true;
}

bool InvokeScheduler::IsInvoking(InvokeId id) const {
    for (const auto& e : invokes_)
        if (e.id == id) return !e.cancelled;
    return false;
}

void InvokeScheduler::RunPhase(FramePhase) {
    const double now = Time::TimeSinceStart();
    std::size_t count = invokes_.size();
    auto it = invokes_.begin();
    for (std::size_t i = 0; i < count && it != invokes_.end(); ++i, ++it) {
        Entry& e = *it;
        for (int calls = 0; calls < kMaxCallsPerFrame; ++calls) {
            if (e.cancelled) break;
            if (e.hasOwner) {
                Object* owner = e.owner.Get();
                if (!owner || owner->IsDestroyRequested()) {
                    e.cancelled = true;
                    break;
                }
            }
            if (now + kTimeEpsilon < e.due) break;
            if (e.period > 0) {
                // Moved on from the old due time, not from now, so missed calls are made up: due
                // 1.0, period 0.1 and now 1.35 gives calls for 1.0, 1.1, 1.2 and 1.3, and leaves
                // 1.4 as the next.
                e.due += e.period;
            } else {
                // Marked before the call, so a single call that throws is not made again, and
                // IsInvoking is already false inside it.
                e.cancelled = true;
            }
            auto fn = e.fn;  // the call may cancel and so clear its own entry
            try {
                fn();
            } catch (const std::exception& ex) {
                Log::Error(std::string("Invoked call failed: ") + ex.what());
            }
        }
    }
    invokes_.remove_if([](const Entry& e) { return e.cancelled; });
}

}  // namespace corvanta::platform::engine
