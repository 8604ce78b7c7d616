/*
 * Reads JSON text in one forward pass and reports it as events to an nlohmann SAX handler, without
 * building a document itself. The entry point at the end wraps the text in a Reader, whose Run
 * loop handles containers and separators and hands strings, literals and numbers to helpers that
 * advance one shared cursor. Decoded text goes through a single buffer that the next string or key
 * overwrites. A false from a helper or from the handler ends the read at once, so events already
 * sent may describe only the front of a document.
 */
#include "platform/engine/assets/AssetBundleJson.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;

// Numbers are converted as the C library converts them, in the "C" locale whatever the
// process's locale is.
locale_t CLocale() {
    // Created on the first call and kept for the life of the process, so later conversions reuse
    // one locale object.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Gives -1 for a character that is not a hex digit, which Hex4 relies on to reject the escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Picks the shortest form for the code point: 0x20AC falls in the three-byte branch and becomes E2
// 82 AC. It does not check for surrogates or values above 0x10FFFF; Escape rules both out before
// calling.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Holds pointers into the text and a reference to the handler, so both must outlive it. The cursor
// only moves forward, which makes a Reader good for one Run.
class Reader {
  public:
    Reader(std::string_view text, json::json_sax_t& sax)
        : p_(text.data()), end_(text.data() + text.size()), sax_(sax) {}

    // For {"a":[1]} the handler gets start_object, key "a", start_array, the number 1, end_array
    // and end_object. The outer loop begins wherever a value is due; the inner one runs after a
    // complete value.
    bool Run() {
        // A byte order mark is skipped; a partial one is an error.
        if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB ||
                static_cast<unsigned char>(p_[2]) != 0xBF)
                return false;
            p_ += 3;
        }
        // Containers are kept on an explicit stack, so nesting depth costs no C++ stack.
        std::vector<char> open;  // '{' or '['
        for (;;) {
            SkipSpace();
            if (p_ == end_) return false;
            // One value (a container start counts as its whole value for now).
            if (*p_ == '{') {
                ++p_;
                // The SAX interface takes -1 as "size unknown"; the member count can't be known
                // before the members are read.
                if (!sax_.start_object(static_cast<std::size_t>(-1))) return false;
                SkipSpace();
                // An empty object has to be caught here, because Key insists on a name. After a
                // comma there is no such check, so {"a":1,} fails.
                if (p_ != end_ && *p_ == '}') {
                    ++p_;
                    if (!sax_.end_object()) return false;
                } else {
                    open.push_back('{');
                    if (!Key()) return false;
                    continue;
                }
            } else if (*p_ == '[') {
                ++p_;
                if (!sax_.start_array(static_cast<std::size_t>(-1))) return false;
                SkipSpace();
                if (p_ != end_ && *p_ == ']') {
                    ++p_;
                    if (!sax_.end_array()) return false;
                } else {
                    open.push_back('[');
                    // Goes back to read the first element as an ordinary value. A ']' after a
                    // comma reaches Number by way of Scalar and is refused, so [1,] fails.
                    continue;
                }
            } else if (!Scalar()) {
                return false;
            }
            // After a value: a separator, or the ends of the containers it completes.
            for (;;) {
                SkipSpace();
                // With no container open the top-level value is complete, and only white space may
                // follow it.
                if (open.empty()) return p_ == end_;
                if (p_ == end_) return false;
                const char c = *p_++;
                if (c == ',') {
                    // In an object the next name and colon are consumed here, so the outer loop
                    // finds the cursor at a value in both kinds of container.
                    if (open.back() == '{' && !Key()) return false;
                    break;
                }
                if (c != (open.back() == '{' ? '}' : ']')) return false;
                if (!(open.back() == '{' ? sax_.end_object() : sax_.end_array())) return false;
                // The closed container is itself a finished value of its parent, so the inner loop
                // runs again: in [[1]] the second ']' is handled on the next turn.
                open.pop_back();
            }
        }
    }

  private:
    void SkipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // A member's name and its colon.
    bool Key() {
        SkipSpace();
        if (p_ == end_ || *p_ != '"' || !String()) return false;
        if (!sax_.key(text_)) return false;
        SkipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        return true;
    }

    // Reads the current byte without a bounds check; Run has already made sure there is one.
    bool Scalar() {
        switch (*p_) {
            case '"':
                return String() && sax_.string(text_);
            case 't':
                return Literal("true") && sax_.boolean(true);
            case 'f':
                return Literal("false") && sax_.boolean(false);
            case 'n':
                return Literal("null") && sax_.null();
            default:
                return Number();
        }
    }

    // Matches only the word's own bytes. In "truex" the word is accepted and the 'x' then fails in
    // Run, where a separator or the end is expected.
    bool Literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // A string at the opening quote, decoded into text_.
    bool String() {
        ++p_;
        text_.clear();
        for (;;) {
            // The plain run up to the next quote, backslash, control or non-ASCII byte.
            const char* run = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            // Copies the whole plain run in one append; only escapes and multi-byte sequences need
            // separate handling.
            text_.append(run, p_);
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!Escape()) return false;
            } else if (!Utf8()) {
                return false;
            }
        }
    }

    bool Escape() {
        if (end_ - p_ < 2) return false;
        const char c = p_[1];
        p_ += 2;
        switch (c) {
            case '"':
                text_ += '"';
                return true;
            case '\\':
                text_ += '\\';
                return true;
            case '/':
                text_ += '/';
                return true;
            case 'b':
                text_ += '\b';
                return true;
            case 'f':
                text_ += '\f';
                return true;
            case 'n':
                text_ += '\n';
                return true;
            case 'r':
                text_ += '\r';
                return true;
            case 't':
                text_ += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        // Must start at zero, since Hex4 shifts its digits into the value it is given.
        std::uint32_t cp = 0;
        if (!Hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(text_, cp);
        return true;
    }

    bool Hex4(std::uint32_t& cp) {
        if (end_ - p_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const int d = HexDigit(p_[i]);
            if (d < 0) return false;
            cp = cp << 4 | static_cast<std::uint32_t>(d);
        }
        p_ += 4;
        return true;
    }

    // One well-formed UTF-8 sequence of two to four bytes (RFC 3629: no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    bool Utf8() {
        const auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const auto in = [](unsigned char v, unsigned char lo, unsigned char hi) {
            return v >= lo && v <= hi;
        };
        const unsigned char c = b(0);
        int length = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (in(c, 0xC2, 0xDF)) {
            length = 2;
        } else if (in(c, 0xE0, 0xEF)) {
            length = 3;
            // The narrowed second-byte bounds enforce the rules above: after E0 a smaller byte
            // would encode below 0x800, after ED a larger one a surrogate, after F0 a smaller one
            // below 0x10000, and after F4 a larger one above 0x10FFFF.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (in(c, 0xF0, 0xF4)) {
            length = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // The length test comes first so that no continuation byte is read past the end.
        if (end_ - p_ < length || !in(b(1), lo, hi)) return false;
        for (int i = 2; i < length; ++i)
            if (!in(b(i), 0x80, 0xBF)) return false;
        text_.append(p_, p_ + length);
        p_ += length;
        return true;
    }

    // Also receives any byte that starts no other value; the first digit test turns those away.
    bool Number() {
        const char* start = p_;
        const auto digit = [&] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative) ++p_;
        if (!digit()) return false;
        // A leading zero stands alone: for 01 the number ends after the 0, and Run then rejects
        // the 1.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (digit()) ++p_;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digit()) return false;
            while (digit()) ++p_;
            integral = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digit()) return false;
            while (digit()) ++p_;
            integral = false;
        }
        if (integral) {
            // Integers that fit are integers; larger ones become floating point.
            std::uint64_t magnitude = 0;
            bool fits = true;
            for (const char* d = start + (negative ? 1 : 0); d != p_; ++d) {
                const auto v = static_cast<std::uint64_t>(*d - '0');
                // Tests before multiplying, so the sum can't wrap. With 1844674407370955161 so
                // far, a next digit of 5 gives exactly the 64-bit maximum and passes, while 6 does
                // not fit.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - v) / 10) {
                    fits = false;
                    break;
                }
                magnitude = magnitude * 10 + v;
            }
            constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
            if (fits && !negative) return sax_.number_unsigned(magnitude);
            // The lowest int64 has magnitude 2^63, which has no positive int64 counterpart, so it
            // is returned directly instead of being negated. Integers below it fall through to the
            // floating-point path. "-0" is reported as integer 0, losing its sign.
            if (fits && magnitude <= kMinMagnitude)
                return sax_.number_integer(magnitude == kMinMagnitude
                                               ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude));
        }
        // strtod_l needs a terminated string, which a string_view does not promise, so the number
        // is copied first.
        token_.assign(start, p_);
        const double value = strtod_l(token_.c_str(), nullptr, CLocale());
        // 1e999 converts to infinity and is refused; a value too small for a double is still
        // finite and passes.
        if (!std::isfinite(value)) return false;  // out of the range of a double
        return sax_.number_float(value, token_);
    }

    const char* p_;
    const char* end_;
    json::json_sax_t& sax_;
    std::string text_;   // the string or key being read
    std::string token_;  // the text of a floating-point number
};

}  // namespace

// False means either malformed text or a handler that stopped the read. The handler's parse_error
// is not called, so the return value is the only sign of failure, and a caller should then discard
// what the handler gathered.
bool ReadJsonEvents(std::string_view text, nlohmann::json::json_sax_t& sax) {
    return Reader(text, sax).Run();
}

}  // namespace corvanta::platform::engine
