// Game Center against the stand-in social platform.
#include "platform_services/GameCenterManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/social/Social.h"
#include "support/EngineFixture.h"

namespace corvanta {
namespace {

namespace eng = platform::engine;
using eng::LogLevel;

// Sign-in and reports complete on later frames, so the helpers step the engine before a test looks
// at results. Checks made straight after a call see only what happened within it.
class GameCenterTest : public test::EngineTest {
  protected:
    void SetUp() override { eng::Social::SetActive(platform); }
    // The active platform is held outside the fixture, so it is cleared here to keep one test's
    // platform from reaching the next.
    void TearDown() override { eng::Social::SetActive(nullptr); }
    void SignIn() {
        GameCenterManager::Binding();
        Step(2);
    }
    // Makes both reports and opens both screens without looking at the sign-in state, so the same
    // calls serve the tests that expect nothing and the one that expects two reports and one
    // screen of each kind.
    void Everything() {
        GameCenterManager* gc = GameCenterManager::GetInstance();
        gc->ReportProgress("harbor.first_voyage", 50.0);
        gc->ReportScore("harbor.cargo", 1200);
        gc->ShowAchievements();
        gc->ShowLeaderboard();
        Step(2);
    }

    // Built with the fixture object, before SetUp runs, so SetUp has a platform to hand over. The
    // sign-in log must show this name and id.
    std::shared_ptr<eng::LocalSocialPlatform> platform = std::make_shared<eng::LocalSocialPlatform>(
        eng::LocalSocialPlatform::Settings{"Captain Mira", "G:1234567890", false, true});
};

TEST_F(GameCenterTest, NothingIsSentBeforeSignIn) {
    Everything();
    EXPECT_TRUE(platform->Reports().empty());
    EXPECT_EQ(platform->AchievementScreens() + platform->LeaderboardScreens(), 0);
    // The calls made too early are dropped silently: not even a warning is logged.
    EXPECT_TRUE(log->Entries().empty());
}

TEST_F(GameCenterTest, SignInThenReportsAndScreens) {
    GameCenterManager::Binding();
    EXPECT_FALSE(log->Contains("Authentication"));  // the completion comes on a later frame
    Step(2);
    EXPECT_TRUE(GameCenterManager::IsAuthenticated());
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Authentication successful"));
    EXPECT_TRUE(log->Contains(LogLevel::Info,
                              "Username: Captain Mira\nUser ID: G:1234567890\nIsUnderage: False"));

    Everything();
    ASSERT_EQ(platform->Reports().size(), 2u);
    EXPECT_EQ(platform->Reports()[0].kind, "progress");
    EXPECT_EQ(platform->Reports()[0].id, "harbor.first_voyage");
    EXPECT_EQ(platform->Reports()[0].value, 50.0);
    EXPECT_EQ(platform->Reports()[1].kind, "score");
    EXPECT_EQ(platform->Reports()[1].value, 1200);
    EXPECT_EQ(platform->AchievementScreens(), 1);
    EXPECT_EQ(platform->LeaderboardScreens(), 1);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "*** HandleProgressReported: success = True"));
    EXPECT_TRUE(log->Contains(LogLevel::Info, "*** HandleScoreReported: success = True"));
}

TEST_F(GameCenterTest, AFailedSignInOnlyLogs) {
    // Configure() gives a reference to the settings in use, so the change must come before SignIn.
    platform->Configure().signInSucceeds = false;
    SignIn();
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Authentication failed"));
    EXPECT_FALSE(log->Contains("Authentication successful"));
    Everything();
    EXPECT_TRUE(platform->Reports().empty());
}

TEST_F(GameCenterTest, WithoutAMapTheIdStaysHere) {
    // A map object without the dispatcher: signed in, nothing passed on, no error.
    eng::SceneObject::Create("mapMgr");
    SignIn();
    EXPECT_TRUE(GameCenterManager::IsAuthenticated());
    EXPECT_EQ(log->Count(LogLevel::Error), 0u);
}

TEST_F(GameCenterTest, WithoutASocialPlatform) {
    // Undoes what SetUp did, so the manager has to cope with no active platform at all.
    eng::Social::SetActive(nullptr);
    SignIn();
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "this device has no social platform"));
    Everything();
    EXPECT_FALSE(GameCenterManager::IsAuthenticated());
}

TEST(GameCenterInstance, OneInstanceFromAnyThread) {
    std::vector<GameCenterManager*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = GameCenterManager::GetInstance(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    // Without this, eight null pointers would pass as the same instance.
    EXPECT_NE(seen[0], nullptr);
}

}  // namespace
}  // namespace corvanta
