// A strict JSON reader for bundle indexes: it accepts exactly the texts nlohmann's reader
// accepts (RFC 8259, UTF-8 checked, an optional byte order mark, nothing after the value) and
// hands the same events to a nlohmann SAX handler, several times faster. Indexes list thousands
// of assets; nlohmann's lexer copies every character one by one.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace corvanta::platform::engine {

// Reads `text` into `sax`: true when the text is one complete JSON value and the handler
// accepted every event. No handler method is called after one answers false; parse_error is
// never called (the text is simply refused).
bool ReadJsonEvents(std::string_view text, nlohmann::json::json_sax_t& sax);

}  // namespace corvanta::platform::engine
