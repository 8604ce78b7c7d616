// Fits the racing camera to the road: it shows exactly the road's width, from y = 0 at the
// bottom of the screen up to the track manager's visible height.
#pragma once

#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta {

class CameraForRacing : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(CameraForRacing, platform::engine::Behaviour)
  public:
    // Sizes and places the camera of this object; nothing without a track manager.
    void SetRacingCamera();
    void OnStart() override;
};

}  // namespace corvanta
