// The character and number rules of the translation token: texts are read as UTF-16 units, as
// the translation service's page script reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

class GoogleHelp {
  public:
    GoogleHelp() = delete;

    // UTF-8 text as UTF-16 units; a byte that does not start a valid sequence becomes U+FFFD.
    static std::u16string ToUtf16(std::string_view utf8);
    // UTF-16 units as UTF-8; a lone surrogate is written as its three-byte form.
    static std::string ToUtf8(std::u16string_view units);

    // The unit at `index` of the text; 0 outside it.
    static char16_t charAt(std::u16string_view text, std::int64_t index);
    static int charCodeAt(std::u16string_view text, std::int64_t index);
    // The text as a signed 64-bit decimal (an optional sign, then digits only), reduced to its
    // low 32 bits read as signed; 0 when it does not parse.
    static std::int32_t Number(std::u16string_view text);
    static std::int32_t Number(char16_t unit) { return Number(std::u16string_view(&unit, 1)); }
};

}  // namespace corvanta
