#include "platform/lua/LuaFramePump.h"

#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"
#include "platform/lua/LuaState.h"

namespace corvanta::platform::lua {

namespace {

using engine::Log;
using engine::Time;

// A failing frame event must not stop the frame loop; the events themselves already report
// failing handlers, so this only catches errors of the pump's own call.
template <class... Args>
void Fire(const LuaFunction& f, const char* what, Args... args) {
    if (!f.IsValid()) return;
    try {
        f.Invoke<void>(args...);
    } catch (const LuaException& e) {
        Log::Error(std::string(what) + ": " + e.what());
    }
}

}  // namespace

void LuaFramePump::SetLuaState(LuaState& state) {
    LuaTable events = state.Require("core/Event").AsTable();
    if (!events.IsValid()) throw LuaException("the events script did not answer a table");
    update_ = events.GetFunction("Update");
    lateUpdate_ = events.GetFunction("LateUpdate");
    fixedUpdate_ = events.GetFunction("FixedUpdate");
}

void LuaFramePump::Release() {
    update_.Reset();
    lateUpdate_.Reset();
    fixedUpdate_.Reset();
}

void LuaFramePump::OnUpdate() {
    Fire(update_, "UpdateBeat", Time::DeltaTime(), Time::UnscaledDeltaTime());
}

void LuaFramePump::OnLateUpdate() {
    Fire(lateUpdate_, "LateUpdateBeat");
}

void LuaFramePump::OnFixedUpdate() {
    Fire(fixedUpdate_, "FixedUpdateBeat", Time::FixedDeltaTime());
}

}  // namespace corvanta::platform::lua
