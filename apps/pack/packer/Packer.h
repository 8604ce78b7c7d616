// The bundle packer: builds a game folder from a game's source tree and its bundle map —
// Lua compiled to LuaJIT bytecode and packed by the script loader's naming rule, asset bundles,
// the manifest bundle, built-in resources and the game's own files. It refuses what would fail
// when the game runs: malformed JSON (with file, line and column), unknown keys of the bundle
// map, templates and scenes that would not load (the component types must be registered).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvanta::pack {

struct PackOptions {
    std::string sourceDir;   // holds bundles.json
    std::string gameDir;     // the game folder to build
    std::string supportDir;  // the binding layer's support scripts; empty: none
    std::function<void(const std::string&)> progress;   // one line per step; may be empty
    std::string mapFile = "bundles.json";               // the bundle map, relative to sourceDir
    std::function<void(const std::string&)> warning{};  // things packed that nothing will read
    // Keep the bundles already in GAME_DIR whose content has not changed (the runner's watch
    // mode); otherwise StreamingAssets is written afresh.
    bool keepUnchanged = false;
};

struct PackResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> bundles;  // every bundle packed, in manifest order
    std::vector<std::string> changed;  // the bundles whose files were (re)written
};

PackResult Pack(const PackOptions& options);

// The loader's names for a Lua file at `relativePath` (e.g. "Update/Patcher.lua") under a script
// root whose bundles start with `prefix` ("lua/lua"): the bundle ("lua/lua_update") and the
// asset ("Patcher.lua_64.bytes").
struct LuaPlacement {
    std::string bundle;
    std::string asset;
};
LuaPlacement PlaceLuaFile(const std::string& relativePath, const std::string& prefix);

// Compiles Lua source to LuaJIT bytecode with the chunk name "@<chunkName>". False and `error`
// (with the chunk name and line) on a syntax error.
bool CompileLua(const std::string& source, const std::string& chunkName, std::string& bytecode,
                std::string& error);

}  // namespace corvanta::pack
