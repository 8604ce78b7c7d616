// The small debug log of the connection code: every line starts with "[" and the local time
// ("yyyy-MM-dd HH:mm:ss fff") and "] ", so connection events can be lined up with the server's
// own logs.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace corvanta {

enum class DEBUGLEVEL { DEBUG = 0, INFO = 1, WARNING = 2, ERROR = 3, NOLOG = 4 };

class Dbg {
  public:
    Dbg() = delete;

    // Starts at DEBUG; nothing in the host changes it, so every message is written.
    static inline std::atomic<DEBUGLEVEL> debugLevel{DEBUGLEVEL::DEBUG};

    // "[" + local time as "yyyy-MM-dd HH:mm:ss fff" + "] "
    static std::string getHead();
    static void WARNING_MSG(std::string_view message);
    static void ERROR_MSG(std::string_view message);
};

}  // namespace corvanta
