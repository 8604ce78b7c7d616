/*
 * Turns bracket tags into rich text markup in one forward pass. Parse copies plain text through,
 * splits each tag into name and attribute, and inserts what the name's handler answers; that
 * answer is not scanned again. Handlers see opening and end tags separately, and Parse does not
 * check that they pair up. A handler that takes its content, as img does through TakeContent,
 * reports the length used so that Parse skips it.
 */
#include "platform/ui/UbbParser.h"

#include <cctype>

namespace corvanta::platform::ui {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for most negative values, which a plain char may hold for bytes above
    // 127, hence the cast.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Tags are short; a '[' more than this far from its ']' is plain text.
constexpr std::size_t kMaxTagLength = 256;
// The end tag must lie wholly inside this window too.
constexpr std::size_t kMaxContentLength = 4096;

}  // namespace

std::string EscapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is seen once, so the ampersands written here are not escaped again.
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string_view UbbParser::TakeContent(TagContext& ctx) {
    // Content tags hold short texts (a URL, a link text): the end tag is looked for within a
    // bounded window, so unclosed tags cannot make a long text quadratic.
    const std::string_view window = ctx.remaining.substr(0, kMaxContentLength);
    for (std::size_t at = window.find("[/"); at != std::string_view::npos;
         at = window.find("[/", at + 1)) {
        // For img with abc[/img] remaining, at is 3, nameEnd is 8 and consumed becomes 9.
        const std::size_t nameEnd = at + 2 + ctx.name.size();
        if (nameEnd >= window.size() || window[nameEnd] != ']') continue;
        if (Lower(window.substr(at + 2, ctx.name.size())) != ctx.name) continue;
        ctx.consumed = nameEnd + 1;
        return window.substr(0, at);
    }
    // consumed is left at 0 here, which lets a caller tell an unclosed tag from empty content.
    return {};
}

UbbParser::UbbParser() {
    // The inner lambda keeps bare pointers, so open and close must outlive the parser, as string
    // literals do.
    auto simple = [](const char* open, const char* close) {
        return [open, close](TagContext& c) -> std::string { return c.end ? close : open; };
    };
    SetHandler("b", simple("<b>", "</b>"));
    SetHandler("i", simple("<i>", "</i>"));
    SetHandler("u", simple("<u>", "</u>"));
    SetHandler("color", [](TagContext& c) -> std::string {
        if (c.end) return "</font>";
        return "<font color='" + EscapeMarkup(c.attr) + "'>";
    });
    SetHandler("size", [](TagContext& c) -> std::string {
        if (c.end) return "</font>";
        return "<font size='" + EscapeMarkup(c.attr) + "'>";
    });
    SetHandler("url", [](TagContext& c) -> std::string {
        if (c.end) return "</a>";
        return "<a href='" + EscapeMarkup(c.attr) + "'>";
    });
    SetHandler("img", [](TagContext& c) -> std::string {
        if (c.end) return "";
        std::string_view src = TakeContent(c);
        if (c.consumed == 0) return "";  // never closed: drop the lone tag
        return "<img src='" + EscapeMarkup(src) + "'/>";
    });
}

void UbbParser::SetHandler(std::string name, Handler handler) {
    handlers_[Lower(name)] = std::move(handler);
}

void UbbParser::RemoveHandler(std::string_view name) {
    auto it = handlers_.find(Lower(name));
    if (it != handlers_.end()) handlers_.erase(it);
}

bool UbbParser::HasHandler(std::string_view name) const {
    return handlers_.find(Lower(name)) != handlers_.end();
}

std::string UbbParser::Parse(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('[', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos) {  // no tag can close any more
            out.append(text.substr(open));
            break;
        }
        // In [[b] the first bracket is written as text and the scan resumes at the second, which
        // opens a real tag.
        if (close - open > kMaxTagLength ||
            text.substr(open + 1, close - open - 1).find('[') != std::string_view::npos) {
            out.push_back('[');
            i = open + 1;
            continue;
        }
        std::string_view body = text.substr(open + 1, close - open - 1);
        TagContext ctx;
        ctx.end = !body.empty() && body[0] == '/';
        if (ctx.end) body.remove_prefix(1);
        const auto eq = body.find('=');
        // [color=#ff0000] gives the name color and the attribute #ff0000. Without '=', eq is npos
        // and the whole body is the name.
        const std::string name = Lower(body.substr(0, eq));
        if (eq != std::string_view::npos) ctx.attr = body.substr(eq + 1);
        auto h = handlers_.find(name);
        if (name.empty() || h == handlers_.end()) {
            out.append(text.substr(open, close - open + 1));
            i = close + 1;
            continue;
        }
        // The context's views point into name and text, so a handler must copy what it keeps
        // beyond the call.
        ctx.name = name;
        ctx.remaining = text.substr(close + 1);
        out += h->second(ctx);
        // For [img]a[/img]b, close is 4 and consumed is 7, so the scan goes on at 12, the b.
        i = close + 1 + ctx.consumed;
    }
    return out;
}

}  // namespace corvanta::platform::ui
