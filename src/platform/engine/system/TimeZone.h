// The local time zone, fixed for the life of the process.
#pragma once

namespace corvanta::platform::engine {

// When TZ is unset, sets it to the system's zone file (":/etc/localtime"), which names the same
// zone. glibc otherwise checks that file again on every local-time conversion, and libzip
// converts the time of every archive entry when it opens an archive: one stat per asset of every
// bundle. A change of the system zone is then seen only by processes started afterwards.
// Called once by the engine's start-up, before it starts threads; later calls do nothing.
void PinLocalTimeZone();

}  // namespace corvanta::platform::engine
