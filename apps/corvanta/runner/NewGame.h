// `corvanta new DIR`: writes the source tree of a minimal game that packs and runs — a start
// scene, a patcher, a main script with every hook the host calls, a template and a JSON asset,
// and the bundle map. docs/first-game.md walks through what each file is for.
#pragma once

#include <string>
#include <vector>

namespace corvanta::runner {

struct NewGameFile {
    std::string path;  // relative to the game's source folder
    std::string text;
};

// The files of a new game called `name`.
std::vector<NewGameFile> NewGameFiles(const std::string& name);

// Writes them into `folder` (created when missing). Refuses a folder that already holds files,
// so nothing of an existing game is overwritten. False and `error` on failure.
bool WriteNewGame(const std::string& folder, std::string& error);

}  // namespace corvanta::runner
