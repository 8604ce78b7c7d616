/*
 * Translates between emoji characters, their bracketed codes and the pictures in the "emoji"
 * package. The constructor collects the code points that have a picture in TAGS, and both the tag
 * handlers and the emoji table are built from that list. InstallEmojiHook connects the shared
 * parser to the rich text fields. The package must be loaded before the parser is first used,
 * since TAGS is filled just once.
 */
#include "ui_widgets/EmojiParser.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/engine/text/Font.h"
#include "platform/ui/UiPackage.h"

namespace corvanta {

using platform::ui::UiPackage;

namespace {
std::unique_ptr<EmojiParser>& Instance() {
    static std::unique_ptr<EmojiParser> p;
    return p;
}
}  // namespace

// Lowercase, without prefix or leading zeros: 0x1F600 gives "1f600". Package items, tags and codes
// all use this form, so they must change together.
std::string EmojiParser::Hex(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(c));
    return buf;
}

EmojiParser& EmojiParser::inst() {
    if (!Instance()) Instance() = std::make_unique<EmojiParser>();
    return *Instance();
}

EmojiParser::EmojiParser() {
    UiPackage* pkg = UiPackage::GetByName(kPackageName);
    // Without the package TAGS stays empty, so no handler is set and no table entry is added.
    for (std::uint32_t c = kFirstCode; c <= kLastCode; ++c)
        if (pkg && pkg->GetItem(Hex(c))) TAGS.push_back(c);
    for (std::uint32_t c : TAGS) {
        SetHandler(":" + Hex(c), [](TagContext& ctx) -> std::string {
            // Cuts the leading colon, so ":1f600" becomes the item name "1f600".
            std::string h(ctx.name.substr(1));
            for (auto& ch : h) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return "<img src='" + UiPackage::GetItemURL(kPackageName, h) + "'/>";
        });
    }
}

platform::ui::UiEmojiTable& EmojiParser::AddEmojiStr(std::uint32_t startNum, std::uint32_t endNum) {
    for (std::uint32_t c : TAGS) {
        if (c < startNum || c > endNum || _emojies.count(c)) continue;
        _emojies[c] = {UiPackage::GetItemURL(kPackageName, Hex(c))};
    }
    return _emojies;
}

std::string EmojiParser::EmojiStrToUtf32(std::string_view name) {
    // Eight hex digits fill 32 bits exactly, so cp can't overflow in the loop.
    if (name.empty() || name.size() > 8) return "";
    std::uint32_t cp = 0;
    for (char ch : name) {
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return "";
        cp = cp * 16 + static_cast<std::uint32_t>(
                           std::isdigit(static_cast<unsigned char>(ch))
                               ? ch - '0'
                               : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10);
    }
    // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "";
    return platform::engine::EncodeUtf8(std::u32string(1, static_cast<char32_t>(cp)));
}

std::string EmojiParser::EncodeToEmojUbb(std::string_view s,
                                         const platform::ui::UiEmojiTable* table) {
    if (!table) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Only four-byte sequences can be emoji of the table's range (U+10000 and up).
        if ((c >> 3) == 30 && i + 3 < s.size()) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]),
                       b2 = static_cast<unsigned char>(s[i + 2]),
                       b3 = static_cast<unsigned char>(s[i + 3]);
            if ((b1 >> 6) == 2 && (b2 >> 6) == 2 && (b3 >> 6) == 2) {
                // For F0 9F 98 80 the parts are 0, 0x1F000, 0x600 and 0, which add up to 0x1F600
                // and are written as "[:1f600]".
                const std::uint32_t cp =
                    ((c & 7u) << 18) | ((b1 & 63u) << 12) | ((b2 & 63u) << 6) | (b3 & 63u);
                if (table->count(cp)) {
                    out += "[:" + Hex(cp) + "]";
                    i += 4;
                    continue;
                }
            }
        }
        // Copies a single byte; the continuation bytes of an unmatched sequence follow one by one,
        // as none of them passes the lead-byte test.
        out += s[i++];
    }
    return out;
}

std::string EmojiParser::EncodeToEmojUbb(const platform::ui::UiTextField* input) {
    if (!input) return "";
    auto* rich = dynamic_cast<const platform::ui::UiRichTextField*>(input);
    return EncodeToEmojUbb(input->Text(), rich ? rich->emojies : nullptr);
}

void InstallEmojiHook() {
    using platform::ui::UiRichTextField;
    // Installing does not create the parser; the first call of either hook does.
    UiRichTextField::SetTextHook(
        [](std::string_view text) { return EmojiParser::inst().Parse(text); });
    UiRichTextField::SetEmojiTableSource([] {
        return &EmojiParser::inst().AddEmojiStr(EmojiParser::kFirstCode, EmojiParser::kLastCode);
    });
}

}  // namespace corvanta
