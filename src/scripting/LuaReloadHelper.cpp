/*
 * Finds edited script files by comparing two maps of last-write times and runs them again through
 * the Lua manager. Init has to fill the baseline first: with an empty timeDic the first check
 * lists nothing and only sets the baseline. The maps and the list are static, so all callers share
 * one history.
 */
#include "scripting/LuaReloadHelper.h"

#include <algorithm>
#include <stdexcept>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "scripting/LuaManager.h"

namespace corvanta {

namespace fs = std::filesystem;

std::string LuaReloadHelper::LuaPath() {
    std::string path =
        luaPath.empty() ? platform::engine::Application::DataPath() + "/Corvanta/Lua/" : luaPath;
    // GetReloadList cuts this root off each path, so the slash must belong to it: "/p/Lua" becomes
    // "/p/Lua/", and "/p/Lua/UI/A.lua" is listed as "UI/A.lua".
    if (path.back() != '/') path += '/';
    return path;
}

void LuaReloadHelper::Init() {
    LoadTimeDic(timeDic);
    LoadTimeDic(lastTimeDic);
}

void LuaReloadHelper::LoadTimeDic(TimeDic& dic) {
    dic.clear();
    for (const auto& entry : fs::recursive_directory_iterator(LuaPath())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
        dic[entry.path().string()] = entry.last_write_time();
    }
}

const std::vector<std::string>& LuaReloadHelper::GetReloadList() {
    LoadTimeDic(lastTimeDic);
    reloadList.clear();
    const std::string root = LuaPath();
    for (const auto& [path, time] : timeDic) {
        auto now = lastTimeDic.find(path);
        // Any difference counts, not just a later time, so putting back an older file triggers a
        // reload too.
        if (now == lastTimeDic.end() || now->second == time) continue;
        std::string relative =
            path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        reloadList.push_back(std::move(relative));
    }
    LoadTimeDic(timeDic);
    return reloadList;
}

void LuaReloadHelper::ReloadLuaFile(LuaManager* manager) {
    if (!manager) manager = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    // A copy, because GetReloadList returns the shared static list, which another check made
    // during the loop would clear.
    const std::vector<std::string> files = GetReloadList();
    // A missing manager is an error only when there is something to run.
    if (!files.empty() && !manager) throw std::runtime_error("LuaReloadHelper: no Lua manager");
    for (const std::string& file : files) {
        manager->DoFile(file);
        platform::engine::Log::Info("更新文件：" + file);
    }
}

}  // namespace corvanta
