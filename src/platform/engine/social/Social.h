// The engine's social-platform interface (Game Center on iOS): authentication of the local
// player, achievement progress and leaderboard scores, the platform's two screens. A device
// build installs its platform; off the device the local stand-in below serves, configured from
// the game's settings and driven by tests. Completions arrive on the main thread, on a later
// frame, never inside the call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::platform::engine {

struct SocialLocalUser {
    std::string userName;
    std::string id;
    bool underage = false;
    bool authenticated = false;
};

class SocialPlatform {
  public:
    using Completion = std::function<void(bool success)>;
    virtual ~SocialPlatform() = default;

    virtual const SocialLocalUser& LocalUser() const = 0;
    virtual void Authenticate(Completion done) = 0;
    virtual void ReportProgress(const std::string& achievementId, double progress,
                                Completion done) = 0;
    virtual void ReportScore(std::int64_t score, const std::string& leaderboardId,
                             Completion done) = 0;
    virtual void ShowAchievementsUI() = 0;
    virtual void ShowLeaderboardUI() = 0;
};

class Social {
  public:
    Social() = delete;
    // The installed platform; null when the device has none.
    static std::shared_ptr<SocialPlatform> Active();
    static void SetActive(std::shared_ptr<SocialPlatform> platform);
};

// A social platform that signs in a configured player and remembers what it was sent.
class LocalSocialPlatform final : public SocialPlatform {
  public:
    struct Settings {
        std::string userName = "Local Player";
        std::string userId = "G:0000000001";
        bool underage = false;
        bool signInSucceeds = true;  // false: every authentication fails
    };
    struct Report {
        std::string kind;  // "progress" or "score"
        std::string id;
        double value = 0;
    };

    explicit LocalSocialPlatform(Settings settings) : settings_(std::move(settings)) {}

    const SocialLocalUser& LocalUser() const override { return user_; }
    void Authenticate(Completion done) override;
    void ReportProgress(const std::string& achievementId, double progress,
                        Completion done) override;
    void ReportScore(std::int64_t score, const std::string& leaderboardId,
                     Completion done) override;
    void ShowAchievementsUI() override { ++achievementScreens_; }
    void ShowLeaderboardUI() override { ++leaderboardScreens_; }

    Settings& Configure() { return settings_; }
    const std::vector<Report>& Reports() const { return reports_; }
    int AuthenticationCount() const { return authentications_; }
    int AchievementScreens() const { return achievementScreens_; }
    int LeaderboardScreens() const { return leaderboardScreens_; }

  private:
    Settings settings_;
    SocialLocalUser user_;
    std::vector<Report> reports_;
    int authentications_ = 0;
    int achievementScreens_ = 0;
    int leaderboardScreens_ = 0;
};

}  // namespace corvanta::platform::engine
