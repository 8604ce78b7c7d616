#include "resources/ResourceManager.h"

namespace corvanta {}  // namespace corvanta
