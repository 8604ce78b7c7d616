// The component that drives the support scripts' frame events: each frame, late frame and
// fixed step it fires UpdateBeat, LateUpdateBeat and FixedUpdateBeat. It holds only references
// into the state, so it stays harmless when the state closes before it goes.
#pragma once

#include "platform/engine/scene/Component.h"
#include "platform/lua/LuaFunction.h"

namespace corvanta::platform::lua {

class LuaState;

class LuaFramePump : public engine::Behaviour {
    CORVANTA_COMPONENT(LuaFramePump, engine::Behaviour)
  public:
    // Starts pumping into `state` (loads the events script "core/Event" if it is not yet).
    void SetLuaState(LuaState& state);
    // Stops pumping and lets go of the state.
    void Release();
    bool IsPumping() const { return update_.IsValid(); }

    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnFixedUpdate() override;
    void OnDestroy() override { Release(); }

  private:
    LuaFunction update_;
    LuaFunction lateUpdate_;
    LuaFunction fixedUpdate_;
};

}  // namespace corvanta::platform::lua
