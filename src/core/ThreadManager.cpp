#include "core/ThreadManager.h"

namespace corvanta {}  // namespace corvanta
