#include "core/ObjectPoolManager.h"

namespace corvanta {}  // namespace corvanta
