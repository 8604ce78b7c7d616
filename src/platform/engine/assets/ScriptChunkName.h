// Where a Lua chunk lives in the script bundles: the one naming rule that the loader reads by
// and the packer writes by. "Update/Patcher.lua" is the asset "Patcher.lua_64.bytes" (in 64-bit
// processes; ".bytes" in 32-bit ones) of the bundle "lua_update"; a chunk outside any folder is
// in "lua". Bundle asset names compare in lower case.
#pragma once

#include <string>

namespace corvanta::platform::engine {

struct ScriptChunkName {
    std::string bundleKey;  // "lua", "lua_update", "lua_game_ui"
    std::string asset;      // the file name with ".lua" added when missing, and the tail
};

ScriptChunkName ScriptChunkNameFor(const std::string& fileName);

}  // namespace corvanta::platform::engine
