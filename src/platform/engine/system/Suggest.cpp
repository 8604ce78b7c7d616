/*
 * Ranks known names by their closeness to a mistyped one and words the best match as a hint.
 * DidYouMean asks ClosestNames for a single name, and ClosestNames scores each eligible candidate
 * with EditDistance before sorting. Only ASCII case is folded, and distances count bytes, so a
 * replaced non-ASCII letter may cost more than one edit.
 */
#include "platform/engine/system/Suggest.h"

#include <algorithm>
#include <utility>

#include "platform/engine/system/Strings.h"

namespace corvanta::platform::engine {

std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::string x = Lower(a), y = Lower(b);
    const std::size_t n = x.size(), m = y.size();
    // Three rows of the optimal-string-alignment table.
    std::vector<std::size_t> before(m + 1), prev(m + 1), row(m + 1);
    // Turning an empty prefix into j letters takes j inserts. With an empty `a` this row is the
    // answer.
    for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            std::size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
            // A swap builds on the row two back: "ab" to "ba" costs before[0] + 1 = 1 instead of
            // two replacements.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // The order matters: prev must be saved before row overwrites it.
        before = prev;
        prev = row;
    }
    return prev[m];
}

std::vector<std::string> ClosestNames(std::string_view wanted,
                                      const std::vector<std::string>& candidates,
                                      std::size_t count) {
    const std::string w = Lower(wanted);
    const std::size_t limit = std::max<std::size_t>(2, (w.size() + 1) / 2);
    std::vector<std::pair<std::size_t, std::size_t>> scored;  // (distance, index)
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string c = Lower(candidates[i]);
        // The comparison is case-sensitive, so "main" can still suggest "Main".
        if (c.empty() || candidates[i] == wanted) continue;
        std::size_t d = EditDistance(w, c);
        bool prefix = !w.empty() && (StartsWith(c, w) || StartsWith(w, c));
        // A prefix match is capped at the limit so that length does not sink it: "conf" to
        // "configuration" is 9 edits but scores 2.
        if (d <= limit || prefix) scored.emplace_back(prefix ? std::min(d, limit) : d, i);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [d, i] : scored) {
        if (out.size() >= count) break;
        if (std::find(out.begin(), out.end(), candidates[i]) == out.end())
            out.push_back(candidates[i]);
    }
    return out;
}

std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& candidates) {
    auto best = ClosestNames(wanted, candidates, 1);
    return best.empty() ? std::string() : " (did you mean '" + best.front() + "'?)";
}

}  // namespace corvanta::platform::engine
