/*
 * Processes the bus's out events when the engine runs its phase, provided the driver count is
 * above zero.
 */
#include "net/OutEventPump.h"

#include "net/Event.h"
#include "platform/engine/Engine.h"

namespace corvanta {

void OutEventPump::RunPhase(platform::engine::FramePhase) {
    if (drivers_ > 0) Event::processOutEvents();
}

OutEventPump* OutEventPump::Current() {
    auto* engine = platform::engine::Engine::TryCurrent();
    return engine ? &engine->Service<OutEventPump>() : nullptr;
}

}  // namespace corvanta
