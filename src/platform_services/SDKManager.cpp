#include "platform_services/SDKManager.h"

namespace corvanta {}  // namespace corvanta
