// The SDKManager global (the channel values, game events, device facts and SDK results), the
// GameCenterManager global and the DownloadObbExample global (the restart through the activity).
#include "core/Manager.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform_services/DownloadObbExample.h"
#include "platform_services/GameCenterManager.h"
#include "platform_services/PlatformServicesLua.h"
#include "platform_services/SDKManager.h"

namespace corvanta {

// Each class is described in one chain on the state's globals, and the text names are what scripts
// must write, whatever the C++ members are called. SDKManager and DownloadObbExample also name
// their base class.
void RegisterPlatformServicesLua(platform::lua::LuaState& state) {
    // The channel values are static members reached through getter and setter lambdas, so a script
    // reads the value of the moment and a write changes what C++ sees. On Android,
    // SDKManager::OnStart overwrites all three once it has the activity, including anything a
    // script wrote earlier.
    state.Globals()
        .Class<SDKManager, Manager>("SDKManager")
        .StaticProperty(
            "currentChannel", [] { return SDKManager::currentChannel; },
            [](int v) { SDKManager::currentChannel = v; })
        .StaticProperty(
            "accountChannel", [] { return SDKManager::accountChannel; },
            [](std::string v) { SDKManager::accountChannel = std::move(v); })
        .StaticProperty(
            "moneyChannel", [] { return SDKManager::moneyChannel; },
            [](std::string v) { SDKManager::moneyChannel = std::move(v); })
        .Method("DoGameEvent", &SDKManager::DoGameEvent)
        .Method("GetDeveiceUUID", &SDKManager::GetDeveiceUUID)
        .Method("GetDeveiceNotchScreenHeight", &SDKManager::GetDeveiceNotchScreenHeight)
        .Method("OnGameSDKCallBack", &SDKManager::OnGameSDKCallBack);
    // The entries made with Static need no object. Those made with Method do, and scripts obtain
    // it from GetInstance.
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
    state.Globals()
        .Class<DownloadObbExample, platform::engine::Behaviour>("DownloadObbExample")
        .Method("doRestart", &DownloadObbExample::doRestart);
}

}  // namespace corvanta
