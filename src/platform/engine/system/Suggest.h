// Closest-name suggestions for names that were mistyped: unknown options and subcommands of the
// command-line tools, unknown keys of JSON files, unknown component types, asset names missing
// from a bundle. One rule for all of them: case-insensitive edit distance (a swap of two
// neighbouring letters counts as one edit), close enough for the length of the name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::platform::engine {

// Edits (insert, delete, replace, swap of neighbours) from `a` to `b`, ignoring ASCII case.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Up to `count` names of `candidates` close to `wanted`, closest first (ties in candidate
// order). A candidate is close when its distance is at most half the wanted name's length
// (at least 2), or when one name starts with the other.
std::vector<std::string> ClosestNames(std::string_view wanted,
                                      const std::vector<std::string>& candidates,
                                      std::size_t count = 1);

// " (did you mean 'Main'?)" for the closest candidate, "" when none is close.
std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& candidates);

}  // namespace corvanta::platform::engine
