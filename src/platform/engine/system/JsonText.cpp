/*
 * Turns JSON text into a parsed value or a one-line error that leads back to its source.
 * ReadJsonFile loads the whole file and hands it to ParseJsonText with the path as source name, so
 * file errors and text errors share one format. Library exceptions are caught here and become an
 * empty result plus the error string. UnknownKeys works separately, on an object that is already
 * parsed.
 */
#include "platform/engine/system/JsonText.h"

#include <fstream>
#include <iterator>

#include "platform/engine/system/Suggest.h"

namespace corvanta::platform::engine {

using json = nlohmann::json;

std::optional<json> ParseJsonText(std::string_view text, const std::string& source,
                                  std::string& error) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // e.byte is the 1-based offset of the last byte read; count lines up to it.
        std::size_t end = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        if (end == text.size() && end > 0) column = std::max<std::size_t>(1, column);
        // The library's text reads "[json.exception.parse_error.101] parse error at line L,
        // column C: <what>"; keep the <what>.
        std::string what = e.what();
        // The library's own position is cut away because the prefix built below already carries
        // one.
        if (auto at = what.find("column "); at != std::string::npos) {
            if (auto colon = what.find(": ", at); colon != std::string::npos)
                what = what.substr(colon + 2);
        } else if (auto colon = what.find("] "); colon != std::string::npos) {
            what = what.substr(colon + 2);
        }
        error = source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return std::nullopt;
    } catch (const json::exception& e) {
        // A number beyond the range of a double ("1e400") is refused this way, without a place.
        std::string what = e.what();
        if (auto colon = what.find("] "); colon != std::string::npos) what = what.substr(colon + 2);
        error = source + ": " + what;
        return std::nullopt;
    }
}

std::optional<json> ReadJsonFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::string text(std::istreambuf_iterator<char>(in), {});
    return ParseJsonText(text, path, error);
}

std::vector<std::string> UnknownKeys(const json& object,
                                     std::initializer_list<std::string_view> known) {
    std::vector<std::string> out;
    if (!object.is_object()) return out;
    // DidYouMean gets the known names as owned strings, built once for the whole loop.
    std::vector<std::string> names(known.begin(), known.end());
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (std::string_view k : known) found = found || it.key() == k;
        if (!found) out.push_back("unknown key '" + it.key() + "'" + DidYouMean(it.key(), names));
    }
    return out;
}

}  // namespace corvanta::platform::engine
