// The self-test of the token-signed translation request: when it starts it fetches the token
// key from the translation service's home page, then translates `yuanwen` from Chinese into
// English with a request that carries the token of the text, and logs both texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/Task.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"

namespace corvanta {

class GoogleTrans : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(GoogleTrans, platform::engine::Behaviour)
  public:
    static void DeclareFields(platform::engine::FieldList<GoogleTrans>& f);

    // The sample text the self-test translates.
    std::string yuanwen = "你好";
    // The token key last fetched ("h.e").
    std::string tkk;

    void OnStart() override;

    // Fetches the key, then begins the sample translation.
    platform::engine::Task InitTkk();
    // The key published on the home page ("" when it has none, or on a pattern error, which
    // is logged as "Error:" + the error).
    static std::string GetTkk(const std::string& page);
    // The token of `text` under `tkk`; nothing when the key has no ".".
    std::optional<std::string> GetTK(const std::string& text) const;
    static std::optional<std::string> GetTK(const std::string& key, const std::string& text);
    // One mixing round: `ops` read in triples; the low 32 bits of the result as signed decimal.
    static std::string b(std::int64_t a, const std::string& ops);
    // Requests the translation of `text` with its token and logs it.
    platform::engine::Task TranslateGoogleString(std::string text, std::string sourceLanguage,
                                                 std::string targetLanguage);
    // The translation of the first sentence in the answer of the token-signed endpoint, or
    // nothing (with the reason in `error`) when the answer has not the expected shape.
    static std::optional<std::string> ParseAnswer(const std::string& answer, std::string* error);

    // The last translation logged; "" before one.
    const std::string& LastTranslation() const { return lastTranslation_; }
    bool Finished() const { return finished_; }

  private:
    std::string lastTranslation_;
    bool finished_ = false;
};

}  // namespace corvanta
