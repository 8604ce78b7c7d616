/*
 * Drives the scripts' coroutine scheduler from one engine task. Register looks up the scheduler's
 * Step function and starts Run with it; Run then calls Step once a frame until the state closes or
 * Unregister stops the task. The bridge remembers the task by its id in task_, where 0 means none.
 */
#include "platform/lua/LuaTaskBridge.h"

#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"
#include "platform/lua/LuaState.h"

namespace corvanta::platform::lua {

using engine::Engine;
using engine::Log;
using engine::Time;

LuaTaskBridge::~LuaTaskBridge() {
    Unregister();
}

void LuaTaskBridge::Register(LuaState& state, engine::Object* runner) {
    Unregister();
    LuaTable scheduler = state.Require("core/Coroutine").AsTable();
    LuaFunction step = scheduler.IsValid() ? scheduler.GetFunction("Step") : LuaFunction();
    if (!step.IsValid()) throw LuaException("the coroutine script did not answer its scheduler");
    task_ = Engine::Current().StartTask(Run(std::move(step)), runner);
}

void LuaTaskBridge::Unregister() {
    if (task_ == 0) return;
    if (Engine* engine = Engine::TryCurrent()) engine->StopTask(task_);
    task_ = 0;
}

bool LuaTaskBridge::IsRunning() const {
    Engine* engine = Engine::TryCurrent();
    // A nonzero id is not enough: Run can end by itself when the state closes, and task_ keeps the
    // old id.
    return task_ != 0 && engine && engine->IsTaskRunning(task_);
}

engine::Task LuaTaskBridge::Run(LuaFunction step) {
    for (;;) {
        co_await engine::NextFrame{};
        if (!step.IsValid()) co_return;  // the state has closed
        try {
            step.Invoke<void>(Time::DeltaTime(), Time::UnscaledDeltaTime());
        } catch (const LuaException& e) {
            // A failing step is logged and the loop goes on, so the scheduler is called again next
            // frame.
            Log::Error(std::string("Lua coroutine scheduler: ") + e.what());
        }
    }
}

}  // namespace corvanta::platform::lua
