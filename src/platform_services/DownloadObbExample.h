// Checks at start that the store's main expansion file is present and starts its download when
// it is not; offers a restart of the application through the Android activity. Android only.
#pragma once

#include "platform/engine/scene/Component.h"

namespace corvanta {

class DownloadObbExample : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(DownloadObbExample, platform::engine::Behaviour)
  public:
    // Asks the activity to restart the application after `delay` (the activity's unit).
    void doRestart(int delay);
    void OnStart() override;
};

}  // namespace corvanta
