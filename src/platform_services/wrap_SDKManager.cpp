// The SDKManager global (no members of its own yet) and the GameCenterManager global.
#include "core/Manager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform_services/GameCenterManager.h"
#include "platform_services/PlatformServicesLua.h"
#include "platform_services/SDKManager.h"

namespace corvanta {

void RegisterPlatformServicesLua(platform::lua::LuaState& state) {
    state.Globals().Class<SDKManager, Manager>("SDKManager");
    state.Globals()
        .Class<GameCenterManager>("GameCenterManager")
        .Static("GetInstance", &GameCenterManager::GetInstance)
        .Static("Binding", &GameCenterManager::Binding)
        .Static("IsAuthenticated", &GameCenterManager::IsAuthenticated)
        .Method("ReportProgress", &GameCenterManager::ReportProgress)
        .Method("ReportScore", &GameCenterManager::ReportScore)
        .Method("ShowAchievements", &GameCenterManager::ShowAchievements)
        .Method("ShowLeaderboard", &GameCenterManager::ShowLeaderboard)
        .Method("HandleScoreReported", &GameCenterManager::HandleScoreReported);
}

}  // namespace corvanta
