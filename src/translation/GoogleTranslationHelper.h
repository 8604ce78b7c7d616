// Does the translation requests: the free mode asks the game's back-end translation proxy (when
// an address is set) or the translation service's public endpoint; the key mode asks the keyed
// interface and needs the key from the settings. Both share one process-wide cache. A scene
// component only so that its requests run as tasks on the frame loop.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Task.h"
#include "platform/engine/scene/Component.h"

namespace corvanta {

class GoogleTranslationHelper : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(GoogleTranslationHelper, platform::engine::Behaviour)
  public:
    using FreeCallback = std::function<void(std::int64_t index, const std::string& text)>;
    // Called when a free-mode request fails (the web request or its answer); the callback
    // above is then not called.
    using FailCallback = std::function<void(std::int64_t index, const std::string& error)>;
    using Texts = std::vector<std::string>;
    using TransCallback =
        std::function<void(std::int64_t index, const std::optional<Texts>& texts)>;

    // How long a free-mode request may take before it counts as failed, and the key mode's
    // limit.
    static constexpr double kFreeTimeoutSeconds = 20.0;
    static constexpr double kKeyTimeoutSeconds = 5.0;

    // The helper, created on an object "GoogleTranslationHelper" when there is none.
    static GoogleTranslationHelper& CheckInited();
    static GoogleTranslationHelper* Instance() { return s_instance.Get(); }

    // The proxy's base address; used when longer than one character.
    static void SetURL(const std::string& url) { s_url = url; }
    static const std::optional<std::string>& URL() { return s_url; }

    // Free mode. A cached translation is answered before FreeTrans returns.
    static void FreeTrans(std::int64_t index, const std::string& targetLanguage,
                          const std::string& text, FreeCallback callback,
                          FailCallback failed = nullptr);
    static void FreeTrans(std::int64_t index, const std::string& sourceLanguage,
                          const std::string& targetLanguage, const std::string& text,
                          FreeCallback callback, FailCallback failed = nullptr);

    // Key mode; the source language is not passed on (the service detects it).
    static void Trans(std::int64_t index, const std::string& targetLanguage,
                      const std::string& text, TransCallback callback);
    static void Trans(std::int64_t index, const std::string& sourceLanguage,
                      const std::string& targetLanguage, const std::string& text,
                      TransCallback callback);
    static void Trans(std::int64_t index, const std::string& sourceLanguage,
                      const std::string& targetLanguage, const std::optional<Texts>& texts,
                      TransCallback callback);
    void Translate(std::int64_t index, const std::string& sourceLanguage,
                   const std::string& targetLanguage, const std::optional<Texts>& texts,
                   TransCallback callback);

    // The cache: keys are first + "_" + second. An entry once made stays (the first
    // translation wins) until more than CACHE_MAX_LENGTH entries push out the oldest.
    static std::optional<std::string> GetCache(const std::string& first, const std::string& second);
    static void DoCache(const std::string& first, const std::string& second,
                        const std::string& text);
    static std::string GetCacheKey(const std::string& first, const std::string& second) {
        return first + "_" + second;
    }
    static std::size_t CacheSize() { return s_cacheOrder.size(); }
    static void ClearCache();

  private:
    platform::engine::Task FreeTransTask(std::int64_t index, std::string sourceLanguage,
                                         std::string targetLanguage, std::string text,
                                         FreeCallback callback, FailCallback failed);
    platform::engine::Task TranslateTask(std::int64_t index, std::string targetLanguage,
                                         Texts texts, TransCallback callback);

    static inline platform::engine::Handle<GoogleTranslationHelper> s_instance;
    static inline std::optional<std::string> s_url;
    // The cache in insertion order, so the entry pushed out is always the oldest.
    static inline std::list<std::pair<std::string, std::string>> s_cacheOrder;
    static inline std::unordered_map<std::string,
                                     std::list<std::pair<std::string, std::string>>::iterator>
        m_transCache;
};

}  // namespace corvanta
