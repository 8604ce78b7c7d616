// The road and the racing camera: segments laid out and wrapped, edges found on the road
// template, the camera switched and fitted, cars placed below "Player" or "Npc".
#include "racing/RacingFixture.h"

using namespace corvanta;
using corvanta::test::RacingTest;
namespace eng = corvanta::platform::engine;

TEST_F(RacingTest, TheRoadIsLaidOutWrappedAndSeenByTheFittedCamera) {
    BuildRace();
    EXPECT_EQ(Events(), (Seq{"map -1 2"}));
    EXPECT_TRUE(cameraObject->ActiveSelf());
    ASSERT_TRUE(track->leftTrackBC.Get() && track->rightTrackBC.Get());
    EXPECT_LT(track->leftTrackBC.Get()->Offset().x, 0);
    EXPECT_GT(track->rightTrackBC.Get()->Offset().x, 0);
    EXPECT_EQ(track->cameraForRacing.Get(), cameraObject->GetComponent<CameraForRacing>());
    EXPECT_NEAR(track->screenViewHeight, 18.2044f, 1e-3f);
    EXPECT_NEAR(camera->OrthographicSize(), 9.1022f, 1e-3f);
    EXPECT_NEAR(cameraObject->GetTransform()->Position().y, 9.1022f, 1e-3f);
    EXPECT_FLOAT_EQ(cameraObject->GetTransform()->Position().z, -5);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(track->tracks[i].Get()->Position().y, 5.12f + 10.24f * i, 1e-4f);

    // 8 units per second: after 2.6 s the road is 20.8 down, the first segment at -15.68,
    // below -15.36, so it jumps up by 30.72 to the top.
    track->speed = 8;
    Step(130);
    EXPECT_NEAR(track->GetTransform()->Position().y, -20.8f, 1e-3f);
    EXPECT_NEAR(track->tracks[0].Get()->Position().y, 5.12f - 20.8f + 30.72f, 1e-3f);
    EXPECT_NEAR(track->tracks[1].Get()->Position().y, 15.36f - 20.8f, 1e-3f);
    track->ResetPos();
    EXPECT_NEAR(track->tracks[0].Get()->Position().y, 5.12f, 1e-4f);
    EXPECT_FLOAT_EQ(track->GetTransform()->Position().y, 0);

    // A second track manager does not take over.
    auto* second = eng::SceneObject::Create("Second")->AddComponent<TrackMgr>();
    EXPECT_EQ(TrackMgr::inst(), track);
    eng::Object::Destroy(second->Owner());
}

TEST_F(RacingTest, ARoadWithoutTwoEdgesOrAMissingRoadSwitchesNoCamera) {
    for (const char* road : {"racing@racing/OneEdge", "racing@racing/Missing"}) {
        SCOPED_TRACE(road);
        if (std::string(road) == "racing@racing/OneEdge") {
            BuildRace(road);
        } else {
            track->LoadTrack(road);
            Step(10);
        }
        EXPECT_EQ(track->leftTrackBC.Get(), nullptr);
        EXPECT_EQ(track->rightTrackBC.Get(), nullptr);
        EXPECT_EQ(Events(), Seq{});
        EXPECT_EQ(track->cameraForRacing.Get(), nullptr);
    }
}

TEST_F(RacingTest, CarsGoBelowTheirHoldersAndTrafficWithoutOneIsDestroyed) {
    BuildRace();
    CarMgr* player = Car("P", CarMgr::kPlayer, {0, 3, 0});
    CarMgr* rival = Car("R", CarMgr::kRival, {2, 3, 0});
    CarMgr* traffic = Car("T", CarMgr::kTraffic, {0, 12, 0});
    ASSERT_TRUE(player && rival && traffic);
    EXPECT_EQ(track->player.Get(), player);
    EXPECT_EQ(track->otherPlayer.Get(), rival);
    EXPECT_EQ(player->GetTransform()->Parent()->Owner()->Name(), "Player");
    EXPECT_EQ(traffic->GetTransform()->Parent()->Owner()->Name(), "Npc");
    EXPECT_FLOAT_EQ(traffic->currentSpeed, 100);  // traffic drives at its top speed at once
    EXPECT_FLOAT_EQ(player->currentSpeed, 0);
    EXPECT_NEAR(At(rival).x, 2, 1e-4f);
    EXPECT_FALSE(player->ConfigCar(9, 2, {0, 0, 0}, 1, 1, 1, 1, 1, 0, 0, 0));  // once only
    EXPECT_EQ(player->carType, CarMgr::kPlayer);

    // A template without a CarMgr is placed and left alone; a missing one does nothing.
    track->LoadCar(50, "racing@racing/Plain", 2, {0, 0, 0}, 1, 1, 1, 1, 1, 0, 0, 0);
    track->LoadCar(51, "racing@racing/Missing", 2, {0, 0, 0}, 1, 1, 1, 1, 1, 0, 0, 0);
    Step(10);
    EXPECT_EQ(track->CarHolder("Npc")->ChildCount(), 2);

    track->ClearAllCar();
    Step();
    EXPECT_EQ(track->CarHolder("Player")->ChildCount(), 0);
    EXPECT_EQ(track->CarHolder("Npc")->ChildCount(), 1);  // the plain object stays

    eng::Object::DestroyImmediate(track->CarHolder("Npc")->Owner());
    track->LoadCar(52, "racing@racing/Car", 2, {0, 0, 0}, 1, 1, 1, 1, 1, 0, 0, 0);
    Step(10);
    EXPECT_TRUE(track->CommonParent()->Owner()->GetComponentsInChildren<CarMgr>().empty());
}
