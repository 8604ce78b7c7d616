// A development aid for runs from the project's own script folder: remembers the last-write
// time of every script file and, when asked, runs again the files that changed since the last
// check, so edited functions replace the old ones in the running state without a restart.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvanta {

class LuaManager;

class LuaReloadHelper {
  public:
    LuaReloadHelper() = delete;

    using TimeDic = std::map<std::string, std::filesystem::file_time_type>;

    // The script folder; empty means the application data folder + "/Corvanta/Lua/".
    static inline std::string luaPath;
    // The folder in use, ending in '/'.
    static std::string LuaPath();

    static inline TimeDic timeDic;                      // the baseline
    static inline TimeDic lastTimeDic;                  // the latest scan
    static inline std::vector<std::string> reloadList;  // relative to the folder, '/'-separated

    // Scans into both dictionaries. A missing folder throws the file system's error, as every
    // scan does.
    static void Init();
    // Empties `dic`, then enters every "*.lua" file below the folder with its last-write time.
    static void LoadTimeDic(TimeDic& dic);
    // The files of the baseline whose time changed, then the scan becomes the baseline. Files
    // created after the baseline are not listed; deleted files are ignored.
    static const std::vector<std::string>& GetReloadList();
    // Runs each changed file again in the Lua manager's state (the registered one when none is
    // given), logging "更新文件：" + its path. A script error stops the remaining files and
    // propagates; the baseline is already refreshed.
    static void ReloadLuaFile(LuaManager* manager = nullptr);
};

}  // namespace corvanta
