// Game Center through the engine's social platform: signs the local player in, reports
// achievement progress and leaderboard scores, opens the platform's two screens and hands the
// player's id to the map's event dispatcher, which passes it to the scripts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/engine/scene/Object.h"

namespace corvanta::platform::engine {
class Component;
}

namespace corvanta {

class GameCenterManager {
  public:
    // The one instance, made on the first call (safe from any thread).
    static GameCenterManager* GetInstance();

    // Starts authentication of the local player. Without a social platform: one warning.
    static void Binding();

    // Each does nothing while the player is not authenticated.
    void ReportProgress(const std::string& achievementId, double progress);
    void ReportScore(const std::string& leaderboardId, std::int64_t score);
    void ShowAchievements();
    void ShowLeaderboard();

    void HandleProgressReported(bool success);
    void HandleScoreReported(bool success);

    static bool IsAuthenticated();

  private:
    GameCenterManager() = default;
    static void OnAuthenticated(bool success);

    static inline GameCenterManager* instance = nullptr;
    static inline std::mutex _lock;
    // The map's event dispatcher ("LuaTouchDispatcher" on "/mapMgr"), found on a sign-in.
    static inline platform::engine::Handle<platform::engine::Component> touchDispatcher;
};

}  // namespace corvanta
