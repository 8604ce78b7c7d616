/*
 * Generates the source tree of a starter game from texts held here and writes it below a folder.
 * NewGameFiles pairs each text with its relative path and fills in the game's name; WriteNewGame
 * derives that name from the folder, checks that the folder is new or empty, and writes the pairs
 * in order. The texts refer to one another by path, bundle name and module name, so a rename in
 * one must be carried into the others.
 */
#include "runner/NewGame.h"

#include <filesystem>
#include <fstream>

namespace corvanta::runner {
namespace fs = std::filesystem;

namespace {

// Replaces every "@NAME@" in `text` with `name`.
std::string WithName(std::string text, const std::string& name) {
    // The search resumes behind the inserted name, so a name that itself contains the mark is not
    // expanded again and the loop ends. In "name": "@NAME@" the mark is found at 9, and with the
    // name demo the search goes on from 13.
    const std::string mark = "@NAME@";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + name.size()))
        text.replace(at, mark.size(), name);
    return text;
}

constexpr const char* kGameJson = R"json({
  "name": "@NAME@",
  "startScene": "Scenes/start.json"
}
)json";

// The file list must name the assets under the paths NewGameFiles gives them, and the bundle name
// "game" is the part before the @ in the main script's load calls.
constexpr const char* kBundlesJson = R"json({
  "lua": "lua",
  "copy": ["game.json", "Scenes"],
  "bundles": [
    { "name": "game", "files": ["assets/Lamp.prefab.json", "assets/greeting.json"] }
  ]
}
)json";

// "GameManager" with Main boots the host; the clientMinaApp object carries the game connection
// and listens for the end of the resource initialisation.
constexpr const char* kStartScene = R"json({
  "name": "start",
  "objects": [
    { "name": "GameManager", "components": [ { "type": "Main" } ] },
    { "name": "Network", "components": [ { "type": "clientMinaApp" } ] }
  ]
}
)json";

// RunOnce in Runner.cpp ends the run when the game has no Update/Patcher.lua, and warns when the
// hand-over has not come after a while.
constexpr const char* kPatcher =
    R"lua(-- The patcher runs first. A shipped game has nothing to update, so it hands over at once;
-- a game with an update server downloads and unpacks its resources here before handing over.
-- Nothing else starts the main script.
function Main(language)
    print_log("Patcher: nothing to update (language " .. tostring(language) .. ")")
    Corvanta.LuaHelper.GetGameManager():OnResourceInited()
end
)lua";

constexpr const char* kMain =
    R"lua(-- The main script. The host runs this file again before every focus, pause and quit call,
-- so its top level only defines functions and requires modules (which load once).
require "Network"
require "MinaClientLua"

local cjson = require "cjson"

function Main()
    print_log("Main: @NAME@ is running")
    local resources = Corvanta.LuaHelper.GetResManager()
    -- "bundle@folder/asset": assets/Lamp.prefab.json is the template "Lamp" of the bundle "game".
    resources:LoadPrefab("game@assets/Lamp", function(template)
        local lamp = template:Instantiate()
        print_log("Main: placed " .. lamp.name)
    end)
    -- Text assets keep their extension: assets/greeting.json is "greeting.json".
    Corvanta.Util.GetjsonFile("game@assets/greeting.json", function(text)
        print_log("Main: " .. cjson.decode(text).greeting)
    end)
end

-- The host calls these with 1 or 0 (and nothing for quit) once Main has run.
function OnApplicationFocus(focused)
end

function OnApplicationPause(paused)
end

function OnApplicationQuit()
    print_log("Main: quit")
end
)lua";

// The "or {}" keeps the table when this file is run again, so references held elsewhere see the
// new functions.
constexpr const char* kNetwork =
    R"lua(-- The framework socket's module: the host calls Network.Start, Network.OnSocket and, when
-- the game manager goes, Network.Unload.
Network = Network or {}

function Network.Start()
end

function Network.OnSocket(code, buffer)
end

function Network.Unload()
end

return Network
)lua";

constexpr const char* kMinaClient =
    R"lua(-- The game connection's module: the host calls MinaClientLua.Init once the resources are
-- ready (the clientMinaApp component of the start scene passes the call on). A game with a
-- server connects here.
MinaClientLua = MinaClientLua or {}

function MinaClientLua.Init()
end

return MinaClientLua
)lua";

constexpr const char* kLamp = R"json({
  "name": "Lamp",
  "position": [0, 2, 0],
  "children": [ { "name": "Light", "position": [0, 0.5, 0] } ]
}
)json";

constexpr const char* kGreeting = R"json({ "greeting": "hello from @NAME@" }
)json";

}  // namespace

std::vector<NewGameFile> NewGameFiles(const std::string& name) {
    return {
        {"game.json", WithName(kGameJson, name)},
        {"bundles.json", kBundlesJson},
        {"Scenes/start.json", kStartScene},
        {"lua/Update/Patcher.lua", kPatcher},
        {"lua/Main.lua", WithName(kMain, name)},
        {"lua/Network.lua", kNetwork},
        {"lua/MinaClientLua.lua", kMinaClient},
        {"assets/Lamp.prefab.json", kLamp},
        {"assets/greeting.json", WithName(kGreeting, name)},
    };
}

bool WriteNewGame(const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::path dir = fs::absolute(folder, ec).lexically_normal();
    // A trailing slash survives lexically_normal and leaves an empty filename: games/demo/ becomes
    // games/demo here, so that the game is called demo.
    if (dir.filename().empty()) dir = dir.parent_path();
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            error = folder + " exists and is not a folder";
            return false;
        }
        // On an error is_empty returns false, so a folder that cannot be read is refused as well.
        if (!fs::is_empty(dir, ec)) {
            error = folder + " is not empty; corvanta new writes into a new or empty folder";
            return false;
        }
    }
    for (const NewGameFile& f : NewGameFiles(dir.filename().string())) {
        fs::path path = dir / f.path;
        // Makes the folder itself and subfolders such as lua/Update. Success clears ec, so the
        // test below sees the result of this call alone.
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        // The first failure stops the writing; files written before it stay.
        if (ec || !(out << f.text)) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace corvanta::runner
