/*
 * Splits a chunk's path at its last slash into a lower-case bundle key and an asset name that
 * keeps its case.
 */
#include "platform/engine/assets/ScriptChunkName.h"

#include <algorithm>

#include "platform/engine/system/Strings.h"

namespace corvanta::platform::engine {

ScriptChunkName ScriptChunkNameFor(const std::string& fileName) {
    const auto slash = fileName.rfind('/');
    ScriptChunkName name;
    if (slash == std::string::npos) {
        name.bundleKey = "lua";
    } else {
        std::string folder = Lower(fileName.substr(0, slash));
        std::replace(folder.begin(), folder.end(), '/', '_');
        name.bundleKey = "lua_" + folder;
    }
    std::string file = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // The test ignores case: "Main.LUA" keeps its ending, while "Main" becomes "Main.lua" before
    // the tail is added.
    if (!EndsWith(Lower(file), ".lua")) file += ".lua";
    name.asset = file + (sizeof(void*) == 8 ? "_64.bytes" : ".bytes");
    return name;
}

}  // namespace corvanta::platform::engine
