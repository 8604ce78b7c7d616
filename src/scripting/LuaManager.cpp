#include "scripting/LuaManager.h"

namespace corvanta {}  // namespace corvanta
