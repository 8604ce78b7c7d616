/*
 * Stands in for a translation service by answering from a small fixed glossary, so replies are
 * predictable. Text is cut into sentences, each sentence is looked up together with the target
 * language, and a miss comes back as the original tagged with that language. The three JSON
 * endpoints share this path and differ in what they demand of the request and in the shape of the
 * answer. The page endpoint only hands out the token key. Handlers read the fault switch on each
 * request, so a change takes effect without installing them again.
 */
#include "TranslationService.h"

#include <httplib.h>

#include <map>
#include <regex>

#include <nlohmann/json.hpp>

namespace corvanta::devserver {
namespace {

using nlohmann::json;

// (source sentence, target language) -> translation.
const std::map<std::pair<std::string, std::string>, std::string>& Glossary() {
    // Built on the first call and only read afterwards, so handler threads need no lock. Keys
    // match byte for byte, punctuation included: "Hello" is found for zh-CN, "Hello!" is not.
    static const std::map<std::pair<std::string, std::string>, std::string> glossary = {
        {{"你好", "en"}, "Hello"},
        {{"你好！", "en"}, "Hello!"},
        {{"船长，欢迎回港。", "en"}, "Captain, welcome back to port."},
        {{"欢迎回港。", "en"}, "Welcome back to port."},
        {{"Hello", "zh-CN"}, "你好"},
        {{"Fair winds, captain!", "zh-CN"}, "一路顺风，船长！"},
        {{"Fair winds, captain!", "fr"}, "Bon vent, capitaine !"},
    };
    return glossary;
}

// An ASCII mark ends a sentence only before a space or at the end of the text, so "3.14" stays
// whole. Joined together, the pieces give back the input; empty text gives no pieces.
std::vector<std::string> Sentences(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        current += text[i];
        const char c = text[i];
        bool end = false;
        if ((c == '.' || c == '!' || c == '?') && (i + 1 == text.size() || text[i + 1] == ' ')) {
            end = true;
            if (i + 1 < text.size()) current += text[++i];  // the space stays with the sentence
        }
        // 。！？ (three bytes each in UTF-8)
        for (const char* mark : {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F"})
            if (current.size() >= 3 && current.compare(current.size() - 3, 3, mark) == 0)
                end = true;
        if (end) {
            out.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next
            // sentence is collected.
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::string TrimSpaces(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// The answer shape of both translate_a endpoints: [[[t, s, null, null, 10], ...], null, sl].
std::string SentenceAnswer(const std::string& text, const std::string& source,
                           const std::string& target) {
    json sentences = json::array();
    for (auto& [t, s] : TranslationService::Translate(text, target))
        sentences.push_back(json::array({t, s, nullptr, nullptr, 10}));
    // The third element repeats the caller's source language, or the detected one when that was
    // "auto" or missing.
    return json::array(
               {sentences, nullptr,
                source == "auto" || source.empty() ? TranslationService::Detect(text) : source})
        .dump();
}

// Sets no error status, so the client sees a success whose body fails to parse as JSON.
void NotJson(httplib::Response& res) {
    res.set_content("<html><body>The translation service is busy.</body></html>", "text/html");
}

}  // namespace

// One byte outside ASCII is enough for zh-CN; empty text counts as en. The bytes are read as
// unsigned because a signed char would never reach 0x80.
std::string TranslationService::Detect(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return "zh-CN";
    return "en";
}

// Returns (translation, original) pairs in text order. For "Fair winds, captain! Go." and fr they
// are "Bon vent, capitaine !" and "[fr] Go."; the first original keeps its trailing space, which
// is trimmed only for the lookup.
std::vector<std::pair<std::string, std::string>> TranslationService::Translate(
    const std::string& text, const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& sentence : Sentences(text)) {
        const std::string key = TrimSpaces(sentence);
        auto it = Glossary().find({key, target});
        out.emplace_back(it != Glossary().end() ? it->second : "[" + target + "] " + key, sentence);
    }
    return out;
}

// The handlers capture this object, so it must outlive their use by the server.
void TranslationService::Install(httplib::Server& s) {
    s.Get(kPagePath, [this](const httplib::Request&, httplib::Response& res) {
        std::string page =
            "<!DOCTYPE html><html><head><title>Translate</title><script>"
            "window.TRANSLATE_CONFIG={lang:'en',";
        if (fault_ != TranslationFault::NoKey) page += std::string("tkk:'") + kTokenKey + "',";
        page += "v:2};</script></head><body>Corvanta development translation</body></html>";
        res.set_content(page, "text/html; charset=utf-8");
    });

    s.Get("/translate_a/single", [this](const httplib::Request& req, httplib::Response& res) {
        if (fault_ == TranslationFault::NotJson) return NotJson(res);
        const std::string client = req.get_param_value("client");
        if (client == "t") {
            // The token-signed form: a token "a.b" must come with the text.
            static const std::regex token(R"(\d+\.\d+)");
            // The whole value must match: "12.34" passes, while "12" or a missing tk gets 403.
            if (!std::regex_match(req.get_param_value("tk"), token)) {
                res.status = 403;
                res.set_content("missing or malformed tk\n", "text/plain");
                return;
            }
        } else if (client != "gtx") {
            res.status = 400;
            res.set_content("unknown client\n", "text/plain");
            return;
        }
        res.set_content(SentenceAnswer(req.get_param_value("q"), req.get_param_value("sl"),
                                       req.get_param_value("tl")),
                        "application/json; charset=utf-8");
    });

    // The game back end's proxy: the public endpoint's answer under the back end's address.
    s.Get(R"(/(?:.*/)?sdk/translate)", [this](const httplib::Request& req, httplib::Response& res) {
        if (fault_ == TranslationFault::NotJson) return NotJson(res);
        res.set_content(SentenceAnswer(req.get_param_value("q"), req.get_param_value("sl"),
                                       req.get_param_value("tl")),
                        "application/json; charset=utf-8");
    });

    s.Get("/language/translate/v2", [this](const httplib::Request& req, httplib::Response& res) {
        if (fault_ == TranslationFault::NotJson) return NotJson(res);
        if (req.get_param_value("key").empty()) {
            res.status = 403;
            res.set_content(R"({"error":{"code":403,"message":"no key"}})", "application/json");
            return;
        }
        const std::string target = req.get_param_value("target");
        json translations = json::array();
        // The parameter q may repeat; each one yields its own entry, in request order.
        const std::size_t n = req.get_param_value_count("q");
        for (std::size_t i = 0; i < n; ++i) {
            const std::string q = req.get_param_value("q", i);
            std::string whole;
            // Translations carry no outer spaces, so one is put back between sentences.
            for (auto& [t, src] : Translate(q, target)) whole += (whole.empty() ? "" : " ") + t;
            translations.push_back(
                {{"translatedText", whole}, {"detectedSourceLanguage", Detect(q)}});
        }
        res.set_content(json{{"data", {{"translations", translations}}}}.dump(),
                        "application/json; charset=utf-8");
    });
}

}  // namespace corvanta::devserver
