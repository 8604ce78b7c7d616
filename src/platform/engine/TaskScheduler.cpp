/*
 * Runs coroutine tasks as stacks of handles, with the started task at the bottom and the innermost
 * sub-task on top. In RunPhase the top is resumed when its promise's ready function is empty or
 * answers true. Awaiting a sub-task pushes it and runs it at once; when it finishes, it is popped
 * and its parent goes on. Entries stopped or finished during RunPhase are just marked, and leave
 * the list at its end.
 */
#include "platform/engine/TaskScheduler.h"

#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {

namespace {
// Lets a clock that falls just short of the due time through rounding count as there: due 2.0 is
// met at 1.9999995.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

// Runs the child up to its first wait. Returning false lets the parent go straight on when the
// child has already finished; true leaves the parent suspended with the child above it on the
// stack.
bool Task::Awaiter::await_suspend(Handle parent) {
    TaskEntry* entry = parent.promise().entry;
    if (!entry) throw std::logic_error("a sub-task can only be awaited inside a started task");
    child.promise().entry = entry;
    entry->stack.push_back(child);
    child.resume();
    if (child.done()) {
        entry->stack.pop_back();
        return false;
    }
    return true;
}

void NextFrame::await_suspend(Task::Handle h) const {
    long frame = Engine::Current().GetClock().frameCount;
    h.promise().ready = [frame] { return Engine::Current().GetClock().frameCount > frame; };
}

void WaitSeconds::await_suspend(Task::Handle h) const {
    double due = Engine::Current().GetClock().time + seconds;
    h.promise().ready = [due] { return Engine::Current().GetClock().time + kTimeEpsilon >= due; };
}

void WaitRealSeconds::await_suspend(Task::Handle h) const {
    double due = Engine::Current().GetClock().realtime + seconds;
    h.promise().ready = [due] {
        return Engine::Current().GetClock().realtime + kTimeEpsilon >= due;
    };
}

TaskId TaskScheduler::Start(Task task, Object* owner) {
    if (!task.Valid() || task.Done()) return 0;
    if (owner && (owner->IsDestroyed() || owner->IsDestroyRequested())) return 0;
    TaskEntry& entry = tasks_.emplace_back();
    entry.id = nextId_++;
    entry.hasOwner = owner != nullptr;
    if (owner) entry.owner = Handle<Object>(owner);
    entry.root = std::move(task);
    entry.stack.push_back(entry.root.GetHandle());
    // The promise keeps this address, as does running_ while the task runs, so tasks_ must not
    // move its entries.
    entry.root.GetHandle().promise().entry = &entry;
    TaskId id = entry.id;
    // The first step runs inside Start, before the caller has the id.
    Resume(entry);
    if (entry.finished && !inPhase_) {
        tasks_.remove_if([id](const TaskEntry& e) { return e.id == id; });
    }
    return id;
}

void TaskScheduler::Resume(TaskEntry& entry) {
    TaskEntry* previous = running_;
    running_ = &entry;
    while (!entry.finished && !entry.stack.empty()) {
        Task::Handle top = entry.stack.back();
        top.resume();
        if (entry.finished) break;  // stopped from inside
        if (!top.done()) break;     // waiting again
        entry.stack.pop_back();
        if (entry.stack.empty()) {
            if (auto ex = top.promise().exception) {
                try {
                    std::rethrow_exception(ex);
                } catch (const std::exception& e) {
                    Log::Error(std::string("Task failed: ") + e.what());
                } catch (...) {
                    Log::Error("Task failed");
                }
            }
            entry.finished = true;
        }
        // Otherwise the parent resumes at once and receives the sub-task's outcome.
    }
    running_ = previous;
}

void TaskScheduler::RunPhase(FramePhase) {
    // Tasks started during the phase wait for the next frame.
    inPhase_ = true;
    auto end = tasks_.end();
    // The count keeps out tasks appended by a running task; their first step has already run in
    // Start.
    std::size_t count = tasks_.size();
    auto it = tasks_.begin();
    for (std::size_t i = 0; i < count && it != end; ++i, ++it) {
        TaskEntry& entry = *it;
        if (entry.finished) continue;
        if (entry.hasOwner && !entry.owner.Alive()) {
            entry.finished = true;
            continue;
        }
        Task::Handle top = entry.stack.back();
        auto& ready = top.promise().ready;
        if (ready && !ready()) continue;
        // Cleared before resuming, because the next wait sets its own, and because the promise
        // behind this reference may be gone afterwards.
        ready = nullptr;
        Resume(entry);
    }
    inPhase_ = false;
    tasks_.remove_if([](const TaskEntry& e) { return e.finished; });
}

void TaskScheduler::Stop(TaskId id) {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->id != id) continue;
        it->finished = true;
        // A task that stops itself is released once its resumption returns.
        if (running_ != &*it && !inPhase_) tasks_.erase(it);
        return;
    }
}

void TaskScheduler::StopOwnedBy(const Object* owner) {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        // The second test also stops tasks of other owners that are no longer alive.
        bool owned = it->hasOwner && (it->owner.Weak().lock().get() == owner || !it->owner.Alive());
        if (owned) {
            it->finished = true;
            if (running_ != &*it && !inPhase_) {
                it = tasks_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

bool TaskScheduler::IsRunning(TaskId id) const {
    for (const auto& e : tasks_)
        if (e.id == id) return !e.finished;
    return false;
}

}  // namespace corvanta::platform::engine
