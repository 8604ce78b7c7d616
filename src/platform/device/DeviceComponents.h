// Registers the device layer's component types so scene files and templates can name them.
#pragma once

namespace corvanta::platform::device {

// Safe to call more than once.
void RegisterDeviceComponents();

}  // namespace corvanta::platform::device
