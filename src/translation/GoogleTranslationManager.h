// Translates chat text for the scripts: one pending request per index, answered through the
// translation helper's free mode. Registered as "GoogleTranslation" (not
// "GoogleTranslationManager").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/Manager.h"
#include "platform/lua/LuaFunction.h"

namespace corvanta {

struct GoogleTranslationRequest {
    std::optional<platform::lua::LuaFunction> luaFunc;
    // Takes precedence over luaFunc.
    std::function<void(bool success, std::int64_t index, const std::string& text)> loadClass;
};

class GoogleTranslationManager : public Manager {
    CORVANTA_COMPONENT(GoogleTranslationManager, Manager)
  public:
    using HostCallback = std::function<void(bool, std::int64_t, const std::string&)>;

    // Point the helper at the channel's back-end proxy, then request. A second call for an
    // index still pending is ignored; a cached translation answers within the call.
    void TranslateText(std::int64_t index, const std::string& text, const std::string& sourceLan,
                       const std::string& targetLan, platform::lua::LuaFunction func);
    void TranslateText(std::int64_t index, const std::string& text, const std::string& sourceLan,
                       const std::string& targetLan, HostCallback loadClass);
    // Requests through the helper's current address; `url` is not used.
    void TranslateTextByURL(std::int64_t index, const std::string& text,
                            const std::string& sourceLan, const std::string& targetLan,
                            const std::string& url, platform::lua::LuaFunction func);
    void TranslateTextByURL(std::int64_t index, const std::string& text,
                            const std::string& sourceLan, const std::string& targetLan,
                            const std::string& url, HostCallback loadClass);
    void SetTranslateURL(const std::string& url);

    bool IsPending(std::int64_t index) const { return m_translationRequests.count(index) > 0; }
    std::size_t PendingCount() const { return m_translationRequests.size(); }

  private:
    void Request(std::int64_t index, const std::string& text, const std::string& sourceLan,
                 const std::string& targetLan, GoogleTranslationRequest request);
    void OnResult(std::int64_t index, const std::string& text);

    std::map<std::int64_t, GoogleTranslationRequest> m_translationRequests;
};

}  // namespace corvanta
