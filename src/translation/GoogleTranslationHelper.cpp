/*
 * Translates texts through one of two web endpoints and hands the results to callbacks. The static
 * FreeTrans and Trans calls obtain the single helper from CheckInited and start a coroutine on it.
 * The free task needs no key and reports failures through a separate callback; the key task first
 * checks the target code against GoogleLanguageMap and requires an API key. Both look in the same
 * cache before sending and store a result only after it has been parsed.
 */
#include "translation/GoogleTranslationHelper.h"

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/AppConst.h"
#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebRequest.h"
#include "translation/GoogleLanguageMap.h"
#include "translation/GoogleTranslationSetting.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
using eng::Log;
using eng::NextFrame;
using eng::Task;
using eng::WaitFor;
using eng::WebRequest;

// A request still running when its task goes (helper destroyed) is stopped with it.
struct AbortOnExit {
    std::shared_ptr<WebRequest> request;
    // Callers rely on this when they leave early: the timeout branch of TranslateTask just
    // returns, and this destructor stops the transfer.
    ~AbortOnExit() {
        if (request && request->IsSent() && !request->IsDone()) request->Abort();
    }
};

// The first 200 bytes of an answer, for a log line.
std::string Excerpt(const std::string& text) {
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

}  // namespace

std::string GoogleTranslationSetting::API_KEY() {
    return AppConst::Translation().apiKey;
}

// Creates the scene object and its component on the first call and records the component in
// s_instance, so later calls find it and callers need no setup.
GoogleTranslationHelper& GoogleTranslationHelper::CheckInited() {
    if (GoogleTranslationHelper* helper = s_instance.Get()) return *helper;
    auto* object = eng::SceneObject::Create("GoogleTranslationHelper");
    auto* helper = object->AddComponent<GoogleTranslationHelper>();
    s_instance = helper;
    return *helper;
}

// ---- cache ----------------------------------------------------------------------------------

std::optional<std::string> GoogleTranslationHelper::GetCache(const std::string& first,
                                                             const std::string& second) {
    // The map holds an iterator into s_cacheOrder, and the text lives in the list entry. A hit
    // does not move the entry, so eviction follows the order of insertion, not of use.
    auto it = m_transCache.find(GetCacheKey(first, second));
    if (it == m_transCache.end()) return std::nullopt;
    return it->second->second;
}

void GoogleTranslationHelper::DoCache(const std::string& first, const std::string& second,
                                      const std::string& text) {
    try {
        std::string key = GetCacheKey(first, second);
        // An existing entry keeps its text and place. A second list entry with the same key would,
        // when evicted, remove the map entry that belongs to the first.
        if (m_transCache.count(key)) return;
        // The list entry has to exist before the map can point to it. The stored iterators must
        // stay valid while other entries are added at the back and removed at the front, which
        // limits the choice of container.
        s_cacheOrder.emplace_back(key, text);
        m_transCache.emplace(std::move(key), std::prev(s_cacheOrder.end()));
        // One entry is added per call, so removing one restores the limit. The map entry goes
        // first, because its key is read from the list entry about to be popped.
        if (s_cacheOrder.size() >
            static_cast<std::size_t>(GoogleTranslationSetting::CACHE_MAX_LENGTH)) {
            m_transCache.erase(s_cacheOrder.front().first);
            s_cacheOrder.pop_front();
        }
    } catch (const std::exception&) {
        // A full memory only costs the cache entry.
    }
}

void GoogleTranslationHelper::ClearCache() {
    // Both containers are emptied together, since the map's iterators point into the list.
    m_transCache.clear();
    s_cacheOrder.clear();
}

// ---- free mode ------------------------------------------------------------------------------

void GoogleTranslationHelper::FreeTrans(std::int64_t index, const std::string& targetLanguage,
                                        const std::string& text, FreeCallback callback,
                                        FailCallback failed) {
    // The empty source language is turned into "auto" by the overload below.
    FreeTrans(index, "", targetLanguage, text, std::move(callback), std::move(failed));
}

void GoogleTranslationHelper::FreeTrans(std::int64_t index, const std::string& sourceLanguage,
                                        const std::string& targetLanguage, const std::string& text,
                                        FreeCallback callback, FailCallback failed) {
    GoogleTranslationHelper& helper = CheckInited();
    const std::string source = sourceLanguage.empty() ? "auto" : sourceLanguage;
    // The cache answers within this call: the task's first step runs now.
    eng::Engine::Current().StartTask(helper.FreeTransTask(index, source, targetLanguage, text,
                                                          std::move(callback), std::move(failed)),
                                     &helper);
}

// The parameters are taken by value because the task outlives the call that started it; references
// to the caller's strings could dangle after the first suspension.
Task GoogleTranslationHelper::FreeTransTask(std::int64_t index, std::string sourceLanguage,
                                            std::string targetLanguage, std::string text,
                                            FreeCallback callback, FailCallback failed) {
    // The lookup passes language, then text, and DoCache below must use the same order, or stored
    // answers may not be found. The key task uses text, then language, in both of its calls.
    if (auto cached = GetCache(targetLanguage, text)) {
        if (callback) callback(index, *cached);
        co_return;
    }
    // Language codes are escaped as well: a script-supplied code cannot add query parameters.
    const std::string query = "client=gtx&sl=" + WebRequest::EscapeUrl(sourceLanguage) +
                              "&tl=" + WebRequest::EscapeUrl(targetLanguage) +
                              "&dt=t&q=" + WebRequest::EscapeUrl(text);
    std::string url;
    // A configured base address replaces the public endpoint and uses its own path with the same
    // query. An address of zero or one character counts as not set.
    if (s_url && s_url->size() > 1)
        url = *s_url + "/sdk/translate?" + query;
    else
        url = AppConst::Translation().publicBase + "/translate_a/single?" + query;

    AbortOnExit get{WebRequest::Get(url)};
    get.request->SetTimeout(kFreeTimeoutSeconds);
    get.request->Send();
    co_await WaitFor{*get.request};
    // Exactly one of the two callbacks is used per request, if it was given: failures go to
    // `failed`, and nothing is cached for them.
    if (!get.request->Error().empty()) {
        if (failed) failed(index, get.request->Error());
        co_return;
    }
    const std::string body = get.request->Text();
    std::string result;
    try {
        const auto json = nlohmann::json::parse(body);
        // Takes the first element three levels down: [[["Hello","Hallo"]]] gives Hello. A missing
        // level, a wrong type and malformed JSON all throw and end in the same handler.
        result = json.at(0).at(0).at(0).get<std::string>();
    } catch (const std::exception&) {
        Log::Error("[Lingvane] the translation answer is not the expected JSON: " + Excerpt(body));
        if (failed) failed(index, "the translation answer is not the expected JSON");
        co_return;
    }
    if (callback) callback(index, result);
    DoCache(targetLanguage, text, result);
}

// ---- key mode -------------------------------------------------------------------------------

void GoogleTranslationHelper::Trans(std::int64_t index, const std::string& targetLanguage,
                                    const std::string& text, TransCallback callback) {
    // A single text travels as a list of one, which is also the case that uses the cache.
    Trans(index, "", targetLanguage, Texts{text}, std::move(callback));
}

void GoogleTranslationHelper::Trans(std::int64_t index, const std::string& sourceLanguage,
                                    const std::string& targetLanguage, const std::string& text,
                                    TransCallback callback) {
    Trans(index, sourceLanguage, targetLanguage, Texts{text}, std::move(callback));
}

void GoogleTranslationHelper::Trans(std::int64_t index, const std::string& sourceLanguage,
                                    const std::string& targetLanguage,
                                    const std::optional<Texts>& texts, TransCallback callback) {
    CheckInited().Translate(index, sourceLanguage, targetLanguage, texts, std::move(callback));
}

void GoogleTranslationHelper::Translate(std::int64_t index, const std::string& /*sourceLanguage*/,
                                        const std::string& targetLanguage,
                                        const std::optional<Texts>& texts, TransCallback callback) {
    // An absent list becomes an empty one here, so the task needs just one check for "nothing to
    // translate".
    eng::Engine::Current().StartTask(
        TranslateTask(index, targetLanguage, texts.value_or(Texts{}), std::move(callback)), this);
}

Task GoogleTranslationHelper::TranslateTask(std::int64_t index, std::string targetLanguage,
                                            Texts texts, TransCallback callback) {
    // Capturing by reference works across suspensions because the parameters live in the coroutine
    // frame. An absent result tells the callback that no translation was obtained.
    auto answer = [&](const std::optional<Texts>& result) {
        if (callback) callback(index, result);
    };
    // HasCode loads the language map on first use, so no earlier GetMap call is needed. This and
    // the next two checks run before the cache and the network, so a refused call is answered
    // without a request.
    if (targetLanguage.empty() || !GoogleLanguageMap::HasCode(targetLanguage)) {
        Log::Warning("[Lingvane] target not found " + targetLanguage);
        answer(std::nullopt);
        co_return;
    }
    if (texts.empty()) {
        Log::Warning("[Lingvane] source should not be null!");
        answer(std::nullopt);
        co_return;
    }
    const std::string key = GoogleTranslationSetting::API_KEY();
    if (key.empty()) {
        Log::Error(
            "Google Translation API Key is null, Please fill it in GoogleTranslationSetting");
        answer(std::nullopt);
        co_return;
    }
    // Requests with several texts bypass the cache, here and when storing at the end.
    if (texts.size() == 1) {
        if (auto cached = GetCache(texts[0], targetLanguage)) {
            answer(Texts{*cached});
            co_return;
        }
    }
    std::string url = AppConst::Translation().keyed +
                      "/language/translate/v2?key=" + WebRequest::EscapeUrl(key) +
                      "&target=" + WebRequest::EscapeUrl(targetLanguage);
    // Each text adds its own q parameter to the same request, so a list of three texts still costs
    // one request.
    for (const std::string& t : texts) url += "&q=" + WebRequest::EscapeUrl(t);

    AbortOnExit get{WebRequest::Get(url)};
    get.request->Send();
    const auto started = std::chrono::steady_clock::now();
    // The limit is enforced by polling once per frame, which lets the branch below log and answer
    // by itself. The steady clock keeps the measurement independent of changes to the system time.
    while (!get.request->IsDone()) {
        if (std::chrono::steady_clock::now() - started >=
            std::chrono::duration<double>(kKeyTimeoutSeconds)) {
            Log::Warning("[Lingvane] request google trans time out!");
            answer(std::nullopt);
            co_return;
        }
        co_await NextFrame{};
    }
    const std::string body = get.request->Text();
    if (!get.request->Error().empty()) {
        Log::Warning("Error happen when use google translate " + get.request->Error() +
                     ", total response is " + body);
        co_return;
    }
    std::optional<Texts> result;
    try {
        const auto json = nlohmann::json::parse(body);
        // An answer that parses but has no "data" object leaves the result absent without an error
        // line; a malformed entry inside it throws and is logged.
        if (json.is_object() && json.contains("data")) {
            Texts out;
            for (const auto& t : json.at("data").at("translations"))
                out.push_back(t.at("translatedText").get<std::string>());
            // Assigned only after the whole loop has succeeded, so a partly read list is never
            // delivered.
            result = std::move(out);
        }
    } catch (const std::exception&) {
        Log::Error("[Lingvane] the translation answer is not the expected JSON: " + Excerpt(body));
        result.reset();
    }
    answer(result);
    // The emptiness test guards front(), as the answer may hold a valid but empty list of
    // translations.
    if (result && texts.size() == 1 && !result->empty())
        DoCache(texts[0], targetLanguage, result->front());
}

}  // namespace corvanta
