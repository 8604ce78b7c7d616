// The small text helpers every layer reaches for: ASCII lower case, blank trimming, suffix
// tests. Written once here; folders above include this rather than keep their own copies.
#pragma once

#include <string>
#include <string_view>

namespace corvanta::platform::engine {

// ASCII letters lowered; other bytes (UTF-8 sequences too) are kept as they are.
inline std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// `s` without leading and trailing spaces, tabs, carriage returns and line feeds.
inline std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

inline bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

inline bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace corvanta::platform::engine
