// Registers the engine's own component types so scene files and templates can name them.
#pragma once

namespace corvanta::platform::engine {

// Safe to call more than once.
void RegisterEngineComponents();

}  // namespace corvanta::platform::engine
