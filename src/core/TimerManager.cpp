#include "core/TimerManager.h"

namespace corvanta {}  // namespace corvanta
