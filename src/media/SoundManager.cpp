#include "media/SoundManager.h"

namespace corvanta {}  // namespace corvanta
