// A participant of the frame that is not a component: input, physics, web transfers, async
// loads, tweens, queues filled by other threads, the renderer. The engine owns its systems and
// calls each one in the phases it was registered for; nothing else is called from the frame.
#pragma once

#include <cstdint>

namespace corvanta::platform::engine {

// The phases of one frame, in the order they run. Component hooks of a phase run before the
// systems registered for it; the fixed-step phase runs once per fixed step (zero or more times).
enum class FramePhase : std::uint8_t {
    Input,
    FixedStep,
    Update,
    Tasks,
    LateUpdate,
    Render,  // only while rendering is enabled
    FrameEnd,
};
inline constexpr int kFramePhaseCount = static_cast<int>(FramePhase::FrameEnd) + 1;

// Within a phase, systems run by ascending order and, for the same order, in registration order.
namespace system_order {
inline constexpr int kFirst = -1000;  // input collection, before anything reads it
inline constexpr int kDefault = 0;
inline constexpr int kLast = 1000;  // web transfers, after the frame's own work has queued them
}  // namespace system_order

class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    // One call per registered phase of the frame (per fixed step for FramePhase::FixedStep).
    virtual void RunPhase(FramePhase phase) = 0;
};

}  // namespace corvanta::platform::engine
