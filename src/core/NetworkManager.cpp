#include "core/NetworkManager.h"

namespace corvanta {}  // namespace corvanta
