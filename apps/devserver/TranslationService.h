// The development server's stand-in for chat translation: the translation service's home page
// with its token key, its token-signed and public endpoints and its keyed interface, and the
// game back end's translation proxy. Translations come from a small glossary; any other
// sentence is answered as "[<target>] <sentence>", so tests know every answer in advance.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace corvanta::devserver {

enum class TranslationFault {
    None,
    NotJson,  // every translation endpoint answers a text that is not the expected JSON
    NoKey,    // the home page carries no token key
};

class TranslationService {
  public:
    // The token key the home page publishes.
    static constexpr const char* kTokenKey = "406398.2087938574";
    // The home page's path.
    static constexpr const char* kPagePath = "/translate";

    // Adds the routes to a server that has not started yet.
    void Install(httplib::Server& server);
    void SetFault(TranslationFault fault) { fault_ = fault; }

    // The translation of a text, sentence by sentence: (translation, source sentence).
    static std::vector<std::pair<std::string, std::string>> Translate(const std::string& text,
                                                                      const std::string& target);
    // "zh-CN" for a text with characters outside ASCII, "en" otherwise.
    static std::string Detect(const std::string& text);

  private:
    std::atomic<TranslationFault> fault_{TranslationFault::None};
};

}  // namespace corvanta::devserver
