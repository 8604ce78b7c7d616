#include "core/GameManager.h"

namespace corvanta {}  // namespace corvanta
