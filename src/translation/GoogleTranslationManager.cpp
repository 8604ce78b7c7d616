#include "translation/GoogleTranslationManager.h"

namespace corvanta {}  // namespace corvanta
