/*
 * Drives the platform sign-in and what follows from it. Binding asks the active social platform to
 * authenticate, and the answer arrives in OnAuthenticated, which on success logs the player and
 * passes the id through a small Lua chunk to the map's dispatcher. The reports and the two screens
 * fetch the active platform anew and return silently until the local player is authenticated, so a
 * successful Binding has to come first. Results of the reports are only logged.
 */
#include "platform_services/GameCenterManager.h"

#include <atomic>

#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/social/Social.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "scripting/LuaManager.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
using eng::Log;

// The component type of the map's event dispatcher.
constexpr const char* kDispatcherType = "LuaTouchDispatcher";

// Mirrors the static member instance so that GetInstance can test it without the lock. The member
// itself is a plain pointer and may be read or written only under _lock.
std::atomic<GameCenterManager*> g_instance{nullptr};

// The null test must come first: without a social platform there is no local user to ask.
bool Authenticated(const std::shared_ptr<eng::SocialPlatform>& platform) {
    return platform && platform->LocalUser().authenticated;
}

// The dispatcher on the root object "mapMgr", or null while the map is not loaded.
eng::Component* FindDispatcher() {
    eng::SceneObject* map = eng::SceneObject::Find("/mapMgr");
    if (!map) return nullptr;
    for (const auto& c : map->Components())
        if (eng::ComponentRegistry::IsA(*c, kDispatcherType)) return c.get();
    return nullptr;
}

// The dispatcher's dospaterGameCenterId, reached through the scripts' state as the scripts
// reach it.
void PassId(eng::Component& dispatcher, const std::string& id) {
    auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
    if (!lua || !lua->IsOpen()) return;
    // The dispatcher and the id enter the chunk as its arguments (...), not as part of its source,
    // so quotes or backslashes in an id cannot break the Lua text.
    auto call = lua->State()->LoadBuffer("local d, id = ...\nd:dospaterGameCenterId(id)",
                                         "GameCenterManager");
    call.Call(&dispatcher, id);
}

}  // namespace

GameCenterManager* GameCenterManager::GetInstance() {
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the finished object. The test of instance under the lock keeps two threads that both
    // found null here from making two objects.
    if (GameCenterManager* made = g_instance.load(std::memory_order_acquire)) return made;
    std::lock_guard lock(_lock);
    if (!instance) {
        instance = new GameCenterManager();
        g_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

bool GameCenterManager::IsAuthenticated() {
    return Authenticated(eng::Social::Active());
}

void GameCenterManager::Binding() {
    auto platform = eng::Social::Active();
    if (!platform) {
        Log::Warning(
            "GameCenterManager: this device has no social platform; Game Center is "
            "unavailable");
        return;
    }
    platform->Authenticate(&GameCenterManager::OnAuthenticated);
}

void GameCenterManager::OnAuthenticated(bool success) {
    if (!success) {
        Log::Warning("Authentication failed");
        return;
    }
    auto platform = eng::Social::Active();
    if (!platform) return;
    const eng::SocialLocalUser& user = platform->LocalUser();
    Log::Info("Authentication successful");
    Log::Info("Username: " + user.userName + "\nUser ID: " + user.id +
              "\nIsUnderage: " + (user.underage ? "True" : "False"));
    // The dispatcher is looked up only while the handle is empty. If the map is not loaded yet,
    // the id is not passed on, and the next attempt is the next successful sign-in.
    if (!touchDispatcher) touchDispatcher = FindDispatcher();
    if (eng::Component* dispatcher = touchDispatcher.Get()) PassId(*dispatcher, user.id);
}

void GameCenterManager::ReportProgress(const std::string& achievementId, double progress) {
    auto platform = eng::Social::Active();
    if (!Authenticated(platform)) return;
    // The callback holds a raw this, so the instance must outlive any report still waiting for its
    // answer.
    platform->ReportProgress(achievementId, progress,
                             [this](bool ok) { HandleProgressReported(ok); });
}

void GameCenterManager::ReportScore(const std::string& leaderboardId, std::int64_t score) {
    auto platform = eng::Social::Active();
    if (!Authenticated(platform)) return;
    platform->ReportScore(score, leaderboardId, [this](bool ok) { HandleScoreReported(ok); });
}

void GameCenterManager::ShowAchievements() {
    auto platform = eng::Social::Active();
    if (Authenticated(platform)) platform->ShowAchievementsUI();
}

void GameCenterManager::ShowLeaderboard() {
    auto platform = eng::Social::Active();
    if (Authenticated(platform)) platform->ShowLeaderboardUI();
}

void GameCenterManager::HandleProgressReported(bool success) {
    Log::Info(std::string("*** HandleProgressReported: success = ") + (success ? "True" : "False"));
}

void GameCenterManager::HandleScoreReported(bool success) {
    Log::Info(std::string("*** HandleScoreReported: success = ") + (success ? "True" : "False"));
}

}  // namespace corvanta
