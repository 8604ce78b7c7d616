// Reading the JSON files a game is made of (scenes, templates, game.json, bundles.json) with
// errors a person can act on: a syntax error names the file, line and column; keys that nothing
// reads are reported with the closest known key.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvanta::platform::engine {

// Parses `text`. On a syntax error answers nothing and sets `error` to
// "<source>:<line>:<column>: <what went wrong>" (line and column count from 1).
std::optional<nlohmann::json> ParseJsonText(std::string_view text, const std::string& source,
                                            std::string& error);

// Reads and parses a file; a missing file sets `error` to "cannot open <path>".
std::optional<nlohmann::json> ReadJsonFile(const std::string& path, std::string& error);

// The keys of `object` that are not among `known`, each described as
// "unknown key 'postion' (did you mean 'position'?)". Nothing for a value that is no object.
std::vector<std::string> UnknownKeys(const nlohmann::json& object,
                                     std::initializer_list<std::string_view> known);

}  // namespace corvanta::platform::engine
