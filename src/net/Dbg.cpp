/*
 * Writes warnings and errors to the engine log behind a local time stamp, dropping those below
 * debugLevel.
 */
#include "net/Dbg.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/engine/system/Log.h"

namespace corvanta {

std::string Dbg::getHead() {
    using namespace std::chrono;
    // One clock reading supplies both parts, so the seconds and milliseconds belong to the same
    // instant. A count of 5042 ms gives 42, printed as 042.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    // tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(text, sizeof text, "[%04d-%02d-%02d %02d:%02d:%02d %03d] ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

void Dbg::WARNING_MSG(std::string_view message) {
    // At level ERROR (3) a warning (2) is dropped and an error still passes; NOLOG (4) drops both.
    if (debugLevel.load() > DEBUGLEVEL::WARNING) return;
    platform::engine::Log::Warning(getHead() + std::string(message));
}

void Dbg::ERROR_MSG(std::string_view message) {
    if (debugLevel.load() > DEBUGLEVEL::ERROR) return;
    platform::engine::Log::Error(getHead() + std::string(message));
}

}  // namespace corvanta
