// Emoji codes in texts: the emoji U+1F600 travels as "[:1f600]". The shared parser turns every
// code with a picture in the UI package "emoji" into an inline image of the rich text, and
// EncodeToEmojUbb turns the emoji characters a player typed back into codes before sending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UbbParser.h"
#include "platform/ui/UiWidgets.h"

namespace corvanta {

class EmojiParser : public platform::ui::UbbParser {
  public:
    static constexpr std::uint32_t kFirstCode = 0x1F170;
    static constexpr std::uint32_t kLastCode = 0x1F6C5;
    static constexpr const char* kPackageName = "emoji";

    // The shared parser, made on first use from the "emoji" package as it is loaded then.
    static EmojiParser& inst();
    EmojiParser();

    // Adds an emoji record for every code point of the range that has a picture and no record
    // yet; answers the table (the same one every time).
    platform::ui::UiEmojiTable& AddEmojiStr(std::uint32_t startNum, std::uint32_t endNum);
    // The character (UTF-8) of the code point written in hexadecimal; "" for a name that is
    // not a code point.
    static std::string EmojiStrToUtf32(std::string_view name);
    // The text with every emoji of the table replaced by its code. Bytes that are not UTF-8
    // (a cut-off character at the end, say) are kept as they are.
    static std::string EncodeToEmojUbb(std::string_view text,
                                       const platform::ui::UiEmojiTable* table);
    // The same for a text field: its text with its rich text table (unchanged without one).
    static std::string EncodeToEmojUbb(const platform::ui::UiTextField* input);

    static std::string Hex(std::uint32_t c);

    platform::ui::UiEmojiTable _emojies;
    std::vector<std::uint32_t> TAGS;
};

// Installs the emoji hook and table source in the toolkit's rich text fields.
void InstallEmojiHook();

}  // namespace corvanta
