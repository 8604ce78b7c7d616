#include "scripting/PanelManager.h"

namespace corvanta {}  // namespace corvanta
