// Registers the UI layer's component types so scene files and templates can name them.
#pragma once

namespace corvanta::platform::ui {

// Safe to call more than once.
void RegisterUiComponents();

}  // namespace corvanta::platform::ui
