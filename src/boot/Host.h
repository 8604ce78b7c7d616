// The composition of the host: the one place that knows every subsystem. InstallHost registers
// the host's component types, installs the list of published Lua classes into the Lua manager and
// the start-up command into the facade. The runner and the tests call it once before loading a
// scene; calling it again is harmless.
#pragma once

namespace corvanta {

void InstallHost();

}  // namespace corvanta
