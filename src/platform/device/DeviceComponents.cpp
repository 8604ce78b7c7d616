/*
 * Adds the video player to the engine's component registry, the only type registered here.
 */
#include "platform/device/DeviceComponents.h"

#include "platform/device/VideoPlayer.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta::platform::device {

void RegisterDeviceComponents() {
    engine::ComponentRegistry::Register<VideoPlayer>();
}

}  // namespace corvanta::platform::device
