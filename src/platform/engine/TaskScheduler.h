// The engine's scheduler of cooperative tasks: starts them, resumes each one in the task phase
// once its wait is over, and stops them with their owner. Reached through Engine::StartTask and
// its kin; tasks themselves are described in Task.h.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform/engine/EngineSystem.h"
#include "platform/engine/Task.h"
#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {

using TaskId = std::uint64_t;

struct TaskEntry {
    TaskId id = 0;
    Handle<Object> owner;  // empty owner = engine-wide task
    bool hasOwner = false;
    Task root;
    std::vector<Task::Handle> stack;  // root first, innermost running sub-task last
    bool finished = false;
};

class TaskScheduler final : public EngineSystem {
  public:
    // Runs the task at once up to its first wait; 0 when it cannot start.
    TaskId Start(Task task, Object* owner);
    void Stop(TaskId id);
    // Stops the owner's tasks (and any whose owner has already gone).
    void StopOwnedBy(const Object* owner);
    bool IsRunning(TaskId id) const;
    // Drops every task without resuming it.
    void Clear() { tasks_.clear(); }

    // The task phase: resumes every task whose wait is over.
    void RunPhase(FramePhase phase) override;

  private:
    void Resume(TaskEntry& entry);

    std::list<TaskEntry> tasks_;
    TaskId nextId_ = 1;
    TaskEntry* running_ = nullptr;
    bool inPhase_ = false;
};

}  // namespace corvanta::platform::engine
