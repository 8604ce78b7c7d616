// Runs the scripts' coroutines on the engine's task scheduler: one engine task, owned by the
// task runner object, resumes the coroutine scheduler of the support scripts in every frame's
// task phase, so coroutine.wait/step/waitUntil/waitFor resume alongside the host's own tasks
// and stop with their runner.
#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/Task.h"
#include "platform/lua/LuaFunction.h"

namespace corvanta::platform::lua {

class LuaState;

class LuaTaskBridge {
  public:
    LuaTaskBridge() = default;
    ~LuaTaskBridge();
    LuaTaskBridge(const LuaTaskBridge&) = delete;
    LuaTaskBridge& operator=(const LuaTaskBridge&) = delete;

    // Starts resuming the scripts' coroutines of `state` each frame, as a task of `runner`
    // (the component that runs tasks for the scripts; null: the engine itself).
    void Register(LuaState& state, engine::Object* runner);
    void Unregister();
    bool IsRunning() const;

  private:
    static engine::Task Run(LuaFunction step);
    engine::TaskId task_ = 0;
};

}  // namespace corvanta::platform::lua
