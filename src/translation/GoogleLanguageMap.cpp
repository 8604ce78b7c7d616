/*
 * Keeps one process-wide list of language names and codes, parsed from a text resource. GetMap
 * fills it once, and HasCode goes through GetMap, while Get reads whatever is already there. Reset
 * empties the list and clears the loaded mark, which invalidates references into the entries.
 */
#include "translation/GoogleLanguageMap.h"

#include <algorithm>

#include "platform/engine/assets/Resources.h"
#include "platform/engine/assets/TextAsset.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;

struct MapState {
    bool loaded = false;
    GoogleLanguageMap::Entries entries;
};

MapState& State() {
    static MapState state;
    return state;
}

// The scan keeps names unique and in their first position, which matters because Get returns the
// first loose match.
void Enter(GoogleLanguageMap::Entries& entries, std::string name, std::string code) {
    for (auto& [n, c] : entries)
        if (n == name) {
            c = std::move(code);
            return;
        }
    entries.emplace_back(std::move(name), std::move(code));
}

}  // namespace

const GoogleLanguageMap::Entries& GoogleLanguageMap::GetMap() {
    MapState& s = State();
    if (s.loaded) return s.entries;
    // Set before loading, so a missing resource is not looked up, or warned about, on every call.
    s.loaded = true;
    auto text = eng::Resources::Load<eng::TextAsset>("GoogleLanguageMap");
    if (!text) {
        eng::Log::Warning(
            "[Lingvane] the text resource GoogleLanguageMap is missing; no language "
            "names are known");
        return s.entries;
    }
    const std::string all = text->Text();
    std::size_t start = 0;
    // With "<=" a text ending in a newline gets one last empty line, which has no comma and is
    // skipped.
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string_view line(all.data() + start, end - start);
        const std::size_t comma = line.find(',');
        // A line needs a name and a code; blank lines and lines without a comma are skipped.
        if (comma != std::string_view::npos) {
            const std::string_view rest = line.substr(comma + 1);
            // Anything after a second comma is ignored: "Chinese,zh-CN,x" gives zh-CN.
            const std::string_view code = rest.substr(0, rest.find(','));
            std::string name(eng::Trim(line.substr(0, comma)));
            if (!name.empty()) Enter(s.entries, std::move(name), std::string(eng::Trim(code)));
        }
        start = end + 1;
    }
    return s.entries;
}

std::optional<std::string> GoogleLanguageMap::Get(const std::string& name) {
    // An empty query would be "contained" in every name.
    if (name.empty()) return std::nullopt;
    const Entries& entries = State().entries;
    for (const auto& [n, c] : entries)
        if (n == name && !c.empty()) return c;
    // Both loose tests run on one entry before the next, so a word match in an earlier entry beats
    // containment in a later one. "Old Chinese" finds "Chinese Simplified" through the word
    // "Chinese".
    for (const auto& [n, c] : entries) {
        if (c.empty()) continue;
        if (n.find(name) != std::string::npos || name.find(n) != std::string::npos) return c;
        if (n.find(' ') == std::string::npos) continue;
        std::size_t start = 0;
        while (start <= n.size()) {
            std::size_t end = n.find(' ', start);
            if (end == std::string::npos) end = n.size();
            const std::string word = n.substr(start, end - start);
            // Double spaces produce empty words, which would match any query.
            if (!word.empty() && name.find(word) != std::string::npos) return c;
            start = end + 1;
        }
    }
    return std::nullopt;
}

bool GoogleLanguageMap::HasCode(const std::string& code) {
    const Entries& entries = GetMap();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& e) { return e.second == code; });
}

void GoogleLanguageMap::Reset() {
    State() = MapState{};
}

}  // namespace corvanta
