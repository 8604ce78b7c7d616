// Translates chat text through the web translation service for the scripts.
// Registered as "GoogleTranslation" (not "GoogleTranslationManager").
#pragma once

#include "core/Manager.h"

namespace corvanta {

class GoogleTranslationManager : public Manager {
    CORVANTA_COMPONENT(GoogleTranslationManager, Manager)
  public:
};

}  // namespace corvanta
