// The deployment endpoints of the release channels, indexed by label: update endpoints U1-U21,
// SDK back ends S1-S10, upload endpoints L1-L11, the payment callbacks and the translation
// service. Hosts, folders and
// handler names come from a settings file (config/endpoints.json, described in
// docs/configuration.md); the shape of every path is fixed here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

enum class PaymentStore { Google, AppStore };

// Where chat translation goes: the translation web service's home page (which publishes the
// token key), its token-signed endpoint, its public endpoint and its keyed interface, and the
// key of the keyed interface ("" leaves the keyed interface off).
struct TranslationEndpoints {
    std::string page;
    std::string web;
    std::string publicBase;
    std::string keyed;
    std::string apiKey;
};

class EndpointSettings {
  public:
    static constexpr int kUpdateCount = 21;
    static constexpr int kSdkCount = 10;
    static constexpr int kUploadCount = 11;

    // Nothing (and the reason in `error`) when the text is not valid settings.
    static std::optional<EndpointSettings> Parse(std::string_view json,
                                                 std::string* error = nullptr);
    static std::optional<EndpointSettings> LoadFile(const std::string& path,
                                                    std::string* error = nullptr);
    // The settings compiled into the host from the repository's config/endpoints.json.
    static const EndpointSettings& Embedded();

    // Absolute URLs; "" for a label outside the range.
    const std::string& Update(int label) const;  // U1..U21
    const std::string& Sdk(int label) const;     // S1..S10
    const std::string& Upload(int label) const;  // L1..L11
    // Editions 3 and 5 have payment callbacks; "" for any other edition.
    const std::string& Payment(int edition, PaymentStore store) const;
    const TranslationEndpoints& Translation() const { return translation_; }

  private:
    std::array<std::string, kUpdateCount + 1> update_;
    std::array<std::string, kSdkCount + 1> sdk_;
    std::array<std::string, kUploadCount + 1> upload_;
    std::array<std::string, 2> payment3_, payment5_;
    TranslationEndpoints translation_;
};

// The text of config/endpoints.json as it was at build time (generated source).
const char* EmbeddedEndpointsJson();

}  // namespace corvanta
