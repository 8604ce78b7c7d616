/*
 * Runs a sample translation from start to end and logs it. OnStart launches InitTkk, which
 * downloads a page, has GetTkk cut the key out of it into tkk, and then awaits
 * TranslateGoogleString. That task signs the text through GetTK, sends the request and stores what
 * ParseAnswer extracts. The key has to be in tkk before the second task begins, because the token
 * is computed from that member.
 */
#include "translation/GoogleTrans.h"

// Must come before the include: it makes the unsuffixed PCRE2 names mean the 8-bit functions,
// which fit the bytes of std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>
#include <memory>
#include <vector>

#include "core/AppConst.h"
#include "platform/engine/Engine.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebRequest.h"
#include "translation/GoogleHelp.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
using eng::Log;
using eng::Task;
using eng::WaitFor;
using eng::WebRequest;

// The pattern of the key on the home page, as the service writes it into its page script.
constexpr const char* kKeyPattern = "tkk:'(?<key>.*?)',";

// The lookup returns a negative value for an unknown code or a message that does not fit; the bare
// number is reported then.
std::string PcreMessage(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "PCRE2 error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

// b's result read back as an integer (it is always a signed 32-bit decimal).
std::int64_t IntegerOf(const std::string& text) {
    std::int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Being a local of a coroutine, it is also destroyed when a suspended task is dropped, and that
// stops the transfer. After a finished request it does nothing.
struct AbortOnExit {
    std::shared_ptr<WebRequest> request;
    ~AbortOnExit() {
        if (request && request->IsSent() && !request->IsDone()) request->Abort();
    }
};

}  // namespace

void GoogleTrans::DeclareFields(eng::FieldList<GoogleTrans>& f) {
    f.Add("yuanwen", &GoogleTrans::yuanwen);
    f.Add("tkk", &GoogleTrans::tkk);
}

void GoogleTrans::OnStart() {
    // Cleared before the task starts, so Finished() cannot report an earlier run.
    finished_ = false;
    eng::Engine::Current().StartTask(InitTkk(), this);
}

std::string GoogleTrans::GetTkk(const std::string& page) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> re(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kKeyPattern), PCRE2_ZERO_TERMINATED, 0, &code,
                      &offset, nullptr),
        &pcre2_code_free);
    if (!re) {
        Log::Error("Error:" + PcreMessage(code));
        return "";
    }
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(re.get(), nullptr), &pcre2_match_data_free);
    // The lazy group ends at the first quote followed by a comma: "tkk:'12.34'," gives 12.34. The
    // dot does not match a newline, so the key has to sit on one line.
    const int rc = pcre2_match(re.get(), reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), 0,
                               0, match.get(), nullptr);
    // A page without a key is an ordinary outcome and is not logged, unlike the real matching
    // errors below.
    if (rc == PCRE2_ERROR_NOMATCH) return "";
    if (rc < 0) {
        Log::Error("Error:" + PcreMessage(rc));
        return "";
    }
    PCRE2_UCHAR* key = nullptr;
    PCRE2_SIZE length = 0;
    if (pcre2_substring_get_byname(match.get(), reinterpret_cast<PCRE2_SPTR>("key"), &key,
                                   &length) != 0)
        return "";
    // The group is a copy allocated by PCRE2; it is copied again before being released with the
    // library's own function.
    std::string out(reinterpret_cast<const char*>(key), length);
    pcre2_substring_free(key);
    return out;
}

// In each triple the first character picks add or xor, the second the shift direction ("+" is
// right) and the third the distance, a digit or a letter with a = 10. For "+-a^+6" and a = 1: 1 +
// (1 << 10) = 1025, then 1025 ^ (1025 >> 6) = 1025 ^ 16 = 1041. An incomplete last triple is
// ignored.
std::string GoogleTrans::b(std::int64_t a, const std::string& ops) {
    for (std::size_t d = 0; d + 2 < ops.size(); d += 3) {
        const char k = ops[d + 2];
        const std::int64_t n =
            k >= 'a' ? static_cast<unsigned char>(k) - 87 : GoogleHelp::Number(char16_t(k));
        const unsigned shift = static_cast<unsigned>(n) & 63;
        const std::int64_t s =
            ops[d + 1] == '+' ? a >> shift
                              : static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << shift);
        // Addition keeps the low 32 bits and so leaves a value that is not negative, which makes a
        // following right shift fill with zeros. The unsigned casts let the sum wrap without
        // signed overflow.
        if (ops[d] == '+')
            a = static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(s)) & 0xFFFFFFFFu);
        else
            a ^= s;
    }
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(a)));
}

std::optional<std::string> GoogleTrans::GetTK(const std::string& text) const {
    return GetTK(tkk, text);
}

std::optional<std::string> GoogleTrans::GetTK(const std::string& key, const std::string& text) {
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::u16string keyUnits = GoogleHelp::ToUtf16(key);
    const std::size_t keyDot = keyUnits.find(u'.');
    // Takes the part between the first and second dot, or up to the end when there is no second
    // one, as substr limits the count. "1.2.3" gives h = 1 and e = 2. A part that does not parse
    // counts as 0.
    const std::u16string_view second = std::u16string_view(keyUnits).substr(
        keyDot + 1, keyUnits.find(u'.', keyDot + 1) - keyDot - 1);
    const std::int64_t h = GoogleHelp::Number(std::u16string_view(keyUnits).substr(0, keyDot));
    const std::int64_t e = GoogleHelp::Number(second);

    // The text's UTF-8 bytes, as the page script builds them from UTF-16 units, in a buffer of
    // three entries per unit; entries past the last byte stay 0 and still take a round.
    const std::u16string units = GoogleHelp::ToUtf16(text);
    // The buffer cannot overflow: a surrogate pair writes four bytes but has six entries. The text
    // "A" becomes 65, 0, 0 and takes three rounds; empty text takes none.
    std::vector<std::int64_t> bytes(units.size() * 3, 0);
    std::size_t g = 0;
    for (std::size_t f = 0; f < units.size(); ++f) {
        const std::uint32_t c = units[f];
        if (c < 0x80) {
            bytes[g++] = c;
        } else if (c < 0x800) {
            bytes[g++] = 0xC0 | (c >> 6);
            bytes[g++] = 0x80 | (c & 0x3F);
        } else if ((c & 0xFC00) == 0xD800 && f + 1 < units.size() &&
                   (units[f + 1] & 0xFC00) == 0xDC00) {
            // The increment consumes the second half of the pair; a lone surrogate goes to the
            // three-byte branch below.
            const std::uint32_t u = 0x10000 + ((c & 0x3FF) << 10) + (units[++f] & 0x3FF);
            bytes[g++] = 0xF0 | (u >> 18);
            bytes[g++] = 0x80 | ((u >> 12) & 0x3F);
            bytes[g++] = 0x80 | ((u >> 6) & 0x3F);
            bytes[g++] = 0x80 | (u & 0x3F);
        } else {
            bytes[g++] = 0xE0 | (c >> 12);
            bytes[g++] = 0x80 | ((c >> 6) & 0x3F);
            bytes[g++] = 0x80 | (c & 0x3F);
        }
    }

    std::int64_t a = h;
    for (std::int64_t x : bytes) a = IntegerOf(b(a + x, "+-a^+6"));
    a = IntegerOf(b(a, "+-3^+b+-f"));
    a ^= e;
    // Reads a negative result as its unsigned 32-bit value so that the remainder cannot be
    // negative: -1 becomes 4294967295, then 967295.
    if (a < 0) a = (a & 0x7FFFFFFF) + 0x80000000LL;
    a %= 1000000;
    // With a = 5 and h = 3 the token is "5.6", since 5 ^ 3 = 6.
    return std::to_string(a) + "." + std::to_string(a ^ h);
}

std::optional<std::string> GoogleTrans::ParseAnswer(const std::string& answer, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<std::string> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Cuts the text by its punctuation and does not parse it as JSON. From [[["Hello","Hallo"]]]
    // the first "]" leaves [[["Hello","Hallo"], removing brackets and quotes leaves Hello,Hallo],
    // and the part before the comma is Hello.
    const std::size_t close = answer.find(']');
    if (close == std::string::npos) return fail("the answer has no \"]\"");
    std::string s = answer.substr(0, close + 1);
    for (std::size_t at; (at = s.find("[[[")) != std::string::npos;) s.erase(at, 3);
    std::erase(s, '"');
    const std::size_t comma = s.find(',');
    if (comma == std::string::npos) return fail("the answer has no \",\" before its first \"]\"");
    return s.substr(0, comma);
}

Task GoogleTrans::InitTkk() {
    const std::string page = AppConst::Translation().page;
    AbortOnExit get{WebRequest::Get(page)};
    get.request->SetTimeout(20.0);
    get.request->Send();
    co_await WaitFor{*get.request};
    std::string text;
    if (get.request->Succeeded())
        text = get.request->Text();
    else
        Log::Warning("GoogleTrans: cannot fetch the token page " + page + ": " +
                     get.request->Error());
    // After a failed download the text is empty and so is the key; the translation task then logs
    // the missing dot, sends nothing and still marks the run finished.
    tkk = GetTkk(text);
    Log::Info("tkk=" + tkk);
    co_await TranslateGoogleString(yuanwen, "zh-CN", "en");
}

Task GoogleTrans::TranslateGoogleString(std::string text, std::string sourceLanguage,
                                        std::string targetLanguage) {
    // Sets the flag on every way out, early returns included. It is declared first and so
    // destroyed last, after lastTranslation_ has been stored.
    struct Done {
        bool& flag;
        ~Done() { flag = true; }
    } done{finished_};
    const std::string escaped = WebRequest::EscapeUrl(text);
    // The token is computed from the raw text, while the query carries the escaped form of the
    // same text.
    const auto tk = GetTK(text);
    if (!tk) {
        Log::Warning("GoogleTrans: the token key \"" + tkk +
                     "\" has no \".\"; no token can be computed and nothing is sent");
        co_return;
    }
    Log::Info("tk=" + *tk);
    const std::string sl = WebRequest::EscapeUrl(sourceLanguage);
    const std::string tl = WebRequest::EscapeUrl(targetLanguage);
    const std::string url = AppConst::Translation().web + "/translate_a/single?client=t&sl=" + sl +
                            "&tl=" + tl + "&hl=" + sl +
                            "&dt=bd&dt=ex&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t&dt=at&ie=UTF-8"
                            "&oe=UTF-8&ssel=6&tsel=3&kc=0&tk=" +
                            *tk + "&q=" + escaped;
    AbortOnExit get{WebRequest::Get(url)};
    get.request->SetTimeout(20.0);
    get.request->Send();
    co_await WaitFor{*get.request};
    if (!get.request->Succeeded()) {
        Log::Warning("GoogleTrans: the translation request failed: " + get.request->Error());
        co_return;
    }
    std::string error;
    const auto translation = ParseAnswer(get.request->Text(), &error);
    if (!translation) {
        Log::Error("GoogleTrans: cannot read the translation answer: " + error);
        co_return;
    }
    // Reached only on success, so a failed run leaves the previous translation in place.
    lastTranslation_ = *translation;
    Log::Info("原文:" + text + "\n翻译:" + *translation);
}

}  // namespace corvanta
