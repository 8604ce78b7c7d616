/*
 * Gives the process a TZ variable if it has none, then loads the zone, at most once.
 */
#include "platform/engine/system/TimeZone.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace corvanta::platform::engine {

void PinLocalTimeZone() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    });
}

}  // namespace corvanta::platform::engine
