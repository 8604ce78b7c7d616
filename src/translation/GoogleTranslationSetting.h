// The translation package's settings. The key of the keyed interface is a deployment setting
// (the "translation" block of the endpoint settings, or CORVANTA_TRANSLATION_API_KEY), never a
// constant of the build; empty leaves the keyed interface off.
#pragma once

#include <string>

namespace corvanta {

class GoogleTranslationSetting {
  public:
    GoogleTranslationSetting() = delete;

    static std::string API_KEY();
    // Kept for the scripts that read it; the cache is always used.
    static constexpr bool ENABLE_CACHE = true;
    static constexpr int CACHE_MAX_LENGTH = 300;
};

}  // namespace corvanta
