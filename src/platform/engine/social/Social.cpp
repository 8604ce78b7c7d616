/*
 * Holds the process-wide social platform behind a mutex and implements the local one, which signs
 * in from its settings and records reports in memory. Its calls update their state first and then
 * pass the completion to Later, so a callback already sees the new user or report.
 */
#include "platform/engine/social/Social.h"

#include <mutex>

#include "platform/engine/Engine.h"

namespace corvanta::platform::engine {
namespace {

// Guards only the g_active pointer, not the platform it points to. Active() returns a shared_ptr
// copy, so a caller's platform survives a later SetActive.
std::mutex g_lock;
std::shared_ptr<SocialPlatform> g_active;

// Delivers a completion on the next frame (at once when no engine runs).
void Later(SocialPlatform::Completion done, bool success) {
    if (!done) return;
    if (Engine* engine = Engine::TryCurrent()) {
        engine->Invoke([done = std::move(done), success] { done(success); }, 0.0f);
    } else {
        done(success);
    }
}

}  // namespace

std::shared_ptr<SocialPlatform> Social::Active() {
    std::lock_guard lock(g_lock);
    return g_active;
}

void Social::SetActive(std::shared_ptr<SocialPlatform> platform) {
    std::lock_guard lock(g_lock);
    g_active = std::move(platform);
}

void LocalSocialPlatform::Authenticate(Completion done) {
    ++authentications_;
    const bool ok = settings_.signInSucceeds;
    user_.authenticated = ok;
    // A failed sign-in clears the authenticated flag but leaves the other user fields as they
    // were.
    if (ok) {
        user_.userName = settings_.userName;
        user_.id = settings_.userId;
        user_.underage = settings_.underage;
    }
    Later(std::move(done), ok);
}

void LocalSocialPlatform::ReportProgress(const std::string& achievementId, double progress,
                                         Completion done) {
    reports_.push_back({"progress", achievementId, progress});
    Later(std::move(done), true);
}

void LocalSocialPlatform::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                      Completion done) {
    reports_.push_back({"score", leaderboardId, static_cast<double>(score)});
    Later(std::move(done), true);
}

}  // namespace corvanta::platform::engine
