/*
 * Keeps one pending translation request per index and routes its answer to the callback that came
 * with it. The public calls pack a Lua function or a host callback into a request and pass it to
 * Request, which records it and starts the helper's free mode. Success and failure both end in
 * OnResult, which removes the record and reports once. The back-end address belongs to the helper
 * and is shared by the whole process, so setting it affects later requests from any caller.
 */
#include "translation/GoogleTranslationManager.h"

#include "core/AppConst.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "translation/GoogleTranslationHelper.h"

namespace corvanta {

void GoogleTranslationManager::TranslateText(std::int64_t index, const std::string& text,
                                             const std::string& sourceLan,
                                             const std::string& targetLan,
                                             platform::lua::LuaFunction func) {
    // Set again on every call, so it replaces an address given earlier through SetTranslateURL.
    GoogleTranslationHelper::SetURL(AppConst::AccountBackServer());
    Request(index, text, sourceLan, targetLan, {std::move(func), nullptr});
}

void GoogleTranslationManager::TranslateText(std::int64_t index, const std::string& text,
                                             const std::string& sourceLan,
                                             const std::string& targetLan, HostCallback loadClass) {
    GoogleTranslationHelper::SetURL(AppConst::AccountBackServer());
    Request(index, text, sourceLan, targetLan, {std::nullopt, std::move(loadClass)});
}

void GoogleTranslationManager::TranslateTextByURL(std::int64_t index, const std::string& text,
                                                  const std::string& sourceLan,
                                                  const std::string& targetLan,
                                                  const std::string& /*url*/,
                                                  platform::lua::LuaFunction func) {
    // Leaves the shared address alone, so the request goes to whichever one was set last.
    Request(index, text, sourceLan, targetLan, {std::move(func), nullptr});
}

void GoogleTranslationManager::TranslateTextByURL(std::int64_t index, const std::string& text,
                                                  const std::string& sourceLan,
                                                  const std::string& targetLan,
                                                  const std::string& /*url*/,
                                                  HostCallback loadClass) {
    Request(index, text, sourceLan, targetLan, {std::nullopt, std::move(loadClass)});
}

void GoogleTranslationManager::SetTranslateURL(const std::string& url) {
    GoogleTranslationHelper::SetURL(url);
}

void GoogleTranslationManager::Request(std::int64_t index, const std::string& text,
                                       const std::string& sourceLan, const std::string& targetLan,
                                       GoogleTranslationRequest request) {
    // The later call's callback is dropped, not queued, and is never called.
    if (m_translationRequests.count(index)) return;
    // Must be recorded before FreeTrans: a cached translation is answered inside that call, and
    // OnResult ignores an index it can't find.
    m_translationRequests.emplace(index, std::move(request));
    // The request may outlive this manager, so the callbacks hold a handle and check it instead of
    // keeping a raw pointer.
    platform::engine::Handle<GoogleTranslationManager> self(this);
    GoogleTranslationHelper::FreeTrans(
        index, sourceLan, targetLan, text,
        [self](std::int64_t i, const std::string& result) {
            if (auto* m = self.Get()) m->OnResult(i, result);
        },
        // A failed request is answered as an empty translation, so the index is free again.
        [self](std::int64_t i, const std::string& error) {
            platform::engine::Log::Warning("GoogleTranslation: translation " + std::to_string(i) +
                                           " failed: " + error);
            if (auto* m = self.Get()) m->OnResult(i, "");
        });
}

void GoogleTranslationManager::OnResult(std::int64_t index, const std::string& text) {
    auto it = m_translationRequests.find(index);
    if (it == m_translationRequests.end()) return;
    // Taken out before the call, so a callback may ask again under the same index.
    GoogleTranslationRequest request = std::move(it->second);
    m_translationRequests.erase(it);
    // An empty translation counts as a failure, whichever callback delivered it.
    const bool ok = !text.empty();
    if (request.loadClass) {
        request.loadClass(ok, index, ok ? text : "");
    } else if (request.luaFunc && request.luaFunc->IsValid()) {
        // Lua gets the index as a string, so 7 arrives as "7", while the host callback gets the
        // number.
        request.luaFunc->Call(ok, std::to_string(index), ok ? text : std::string());
    }
}

}  // namespace corvanta
