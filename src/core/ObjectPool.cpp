/*
 * Reports a double release from here, so the template's header needs no logging include.
 */
#include "core/ObjectPool.h"

#include "platform/engine/system/Log.h"

namespace corvanta::detail {

void LogReleasedTwice() {
    platform::engine::Log::Error(
        "Internal error. Trying to destroy object that is already released to pool.");
}

}  // namespace corvanta::detail
