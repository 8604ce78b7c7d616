/*
 * Keeps one repeating engine call that invokes Run, which walks the entries twice: first to call
 * them, then to erase the marked ones. Adding an entry appends it, while removing, stopping and
 * resuming only set flags, so a TimerUpdate may use them without upsetting the walk in progress.
 */
#include "core/TimerManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/AppConst.h"
#include "platform/engine/system/Log.h"

namespace corvanta {
namespace eng = platform::engine;

void TimerManager::OnStart() {
    StartTimer(static_cast<float>(AppConst::TimerInterval));
}

void TimerManager::StartTimer(float seconds) {
    // Written as a negated comparison so that NaN is refused too; infinity needs the second test.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        eng::Log::Error("TimerManager.StartTimer: the period must be a positive number of seconds");
        return;
    }
    interval = seconds;
    eng::Engine& engine = eng::Engine::Current();
    if (m_Invoke) engine.CancelInvoke(m_Invoke);
    m_Invoke = engine.Invoke([this] { Run(); }, 0.0f, seconds, this);
}

void TimerManager::StopTimer() {
    if (m_Invoke) {
        if (eng::Engine* engine = eng::Engine::TryCurrent()) engine->CancelInvoke(m_Invoke);
    }
    // Cleared even when no engine exists to cancel the call, so IsRunning answers false from here
    // on.
    m_Invoke = 0;
}

bool TimerManager::IsRunning() const {
    eng::Engine* engine = eng::Engine::TryCurrent();
    return m_Invoke && engine && engine->IsInvoking(m_Invoke);
}

bool TimerManager::Holds(const std::shared_ptr<TimerInfo>& info) const {
    return info && std::find(objects.begin(), objects.end(), info) != objects.end();
}

void TimerManager::AddTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (info && !Holds(info)) objects.push_back(info);
}

void TimerManager::RemoveTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Holds(info)) info->delete_ = true;
}

void TimerManager::StopTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Holds(info)) info->stop = true;
}

void TimerManager::ResumeTimerEvent(const std::shared_ptr<TimerInfo>& info) {
    if (Holds(info)) info->delete_ = false;
}

void TimerManager::Run() {
    if (objects.empty()) return;
    // Targets may register further entries while being called; those are called this tick.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // A copy, because a target that registers another entry can make the vector reallocate,
        // which would invalidate a reference.
        std::shared_ptr<TimerInfo> info = objects[i];
        if (info->delete_ || info->stop) continue;
        bool gone = false;
        ITimerBehaviour* behaviour = info->Behaviour(gone);
        if (gone) {
            info->delete_ = true;
            continue;
        }
        if (!behaviour)
            throw std::runtime_error("TimerManager: the target of timer '" + info->className +
                                     "' is not a timer behaviour");
        behaviour->TimerUpdate();
        // Counted after the call, so a target sees 0 during its first TimerUpdate.
        ++info->tick;
    }
    // Runs backwards so that an erase shifts only entries already checked. Entries marked during
    // the calls above leave in this same tick.
    for (std::size_t i = objects.size(); i-- > 0;) {
        if (objects[i]->delete_) objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace corvanta
