// The bracket-tag (UBB) parser: replaces tags such as [b]…[/b], [color=#ff0000]…[/color],
// [size=20]…[/size], [url=…]…[/url] and [img]ui://pkg/item[/img] by the rich text markup, through
// a table from tag names to handlers that games extend (emoji codes). Tag names are looked up in
// lower case; a tag without a handler, or one that never closes, stays in the text as written.
// The scan is linear in the text's length.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace corvanta::platform::ui {

class UbbParser {
  public:
    // A handler receives the tag name (lower case), whether it is an end tag ("[/b]"), the
    // attribute after '=' ("" when none), and for tags that take their content (img, url…),
    // `content` (the text up to the matching end tag, which the parser then skips when the
    // handler sets `consumed`). It answers the replacement.
    struct TagContext {
        std::string_view name;
        bool end = false;
        std::string_view attr;
        std::string_view remaining;  // the text after the tag
        std::size_t consumed = 0;    // characters of `remaining` the handler used
    };
    using Handler = std::function<std::string(TagContext&)>;

    UbbParser();
    virtual ~UbbParser() = default;

    void SetHandler(std::string name, Handler handler);
    void RemoveHandler(std::string_view name);
    bool HasHandler(std::string_view name) const;
    std::size_t HandlerCount() const { return handlers_.size(); }

    // The text with every handled tag replaced.
    std::string Parse(std::string_view text) const;

  protected:
    // Reads the content up to "[/name]" from ctx.remaining (consuming it and the end tag).
    static std::string_view TakeContent(TagContext& ctx);

  private:
    std::map<std::string, Handler, std::less<>> handlers_;
};

// Escapes '<', '>', '&' and quotes for the rich text markup.
std::string EscapeMarkup(std::string_view text);

}  // namespace corvanta::platform::ui
